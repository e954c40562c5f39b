// The real machine on a POSIX host: standard output, ANSI screen control
// when standard output is a terminal, the parallel printer /dev/lp0, the
// keyboard on standard input, the clock, the date and the working directory;
// the signal handling that gives the terminal back its settings, and the
// room kept back for a run whose memory runs out.
#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "machine.h"

namespace branok {

namespace {

long monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What the signal handlers need to put the terminal back: the settings the
// keyboard had before read_key switched it to single keys (while it has),
// and whether standard output is a terminal. A handler can reach nothing
// but state of the whole process.
termios keyboard_settings;
volatile sig_atomic_t single_keys = 0;
volatile sig_atomic_t console_is_terminal = 0;

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

termios single_key_settings(const termios& line_mode) {
  termios raw = line_mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Sets the keyboard's settings from a handler or with the stop and continue
// signals held: a process in the background may set them too.
void set_keyboard(const termios& settings) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(0, TCSANOW, &settings);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Only async-signal-safe calls. The handler was reset as it was entered, so
// raising the signal again ends the program as the default action does.
extern "C" void end_by_signal(int sig) {
  signal(SIGTTOU, SIG_IGN);  // a run in the background may still set the terminal back
  if (single_keys) tcsetattr(0, TCSANOW, &keyboard_settings);
  if (console_is_terminal) {
    // Cancels a control sequence cut short; default attributes; a visible cursor.
    static const char reset[] = "\x18\x1b[0m\x1b[?25h";
    ssize_t n = write(1, reset, sizeof reset - 1);
    (void)n;
  }
  raise(sig);
}

void catch_stops();

// A stop while a key is awaited gives the shell the terminal as it was
// before the key was asked for; then the program stops as by default.
extern "C" void stop_by_signal(int) {
  int saved_errno = errno;
  if (single_keys) set_keyboard(keyboard_settings);
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stopped here until continued
  catch_stops();
  errno = saved_errno;
}

// Continued while a key is awaited, in the foreground: single keys again.
// A terminal in line mode now is the shell's, perhaps changed meanwhile:
// its settings are the ones to give back after the key. (One still in
// single keys was stopped with them, by a stop that cannot be caught.) In
// the background the terminal is the shell's; the read that follows stops
// the program until it is in the foreground, and that continue comes here.
extern "C" void continue_by_signal(int) {
  int saved_errno = errno;
  termios now;
  if (single_keys && tcgetpgrp(0) == getpgrp() && tcgetattr(0, &now) == 0) {
    if (now.c_lflag & ICANON) keyboard_settings = now;
    set_keyboard(single_key_settings(keyboard_settings));
  }
  errno = saved_errno;
}

void catch_stops() {
  struct sigaction action {};
  action.sa_handler = stop_by_signal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaction(SIGTSTP, &action, nullptr);
}

// The stop and continue signals held while the keyboard's mode changes, so
// that their handlers never see it half changed.
struct HoldStops {
  HoldStops() {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGTSTP);
    sigaddset(&both, SIGCONT);
    sigprocmask(SIG_BLOCK, &both, &old);
  }
  ~HoldStops() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  sigset_t old;
};

}  // namespace

// A signal that was ignored when the program started (as nohup and shells
// leave them for background jobs) stays ignored.
void install_signal_handlers() {
  signal(SIGPIPE, SIG_IGN);
  console_is_terminal = isatty(1);
  for (int sig : ending_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    for (int other : ending_signals)
      if (other != sig) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &action, nullptr);
  }
  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) catch_stops();
  struct sigaction cont {};
  cont.sa_handler = continue_by_signal;
  sigemptyset(&cont.sa_mask);
  sigaddset(&cont.sa_mask, SIGTSTP);
  sigaction(SIGCONT, &cont, nullptr);
}

namespace {

constexpr size_t memory_reserve_size = 32 * 1024;
std::atomic<void*> memory_reserve{nullptr};
void* volatile after_reserve = nullptr;  // held for good, where a leak checker sees it

// Called by operator new when the heap has nothing for it.
void memory_ran_out() {
  std::free(memory_reserve.exchange(nullptr));  // once, whichever thread runs out first
  throw std::bad_alloc();
}

}  // namespace

// The block after the room stays taken, so that the heap, given the room
// back, keeps it for the allocations that follow rather than returning it
// to the system.
bool keep_memory_reserve() {
  memory_reserve = std::malloc(memory_reserve_size);
  after_reserve = memory_reserve ? std::malloc(16) : nullptr;
  if (!after_reserve) return false;
  std::set_new_handler(memory_ran_out);
  return true;
}

bool write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

PosixMachine::PosixMachine()
    : stdout_is_terminal_(isatty(1) == 1), start_ms_(monotonic_ms()) {}

PosixMachine::~PosixMachine() {
  console_flush();
  if (printer_fd_ >= 0) close(printer_fd_);
}

// Console text waits in a buffer of a fixed size, so that a message still
// comes out when memory has run out. Where nobody watches (a file or a
// pipe) it goes out when the buffer is full; on a terminal a message goes
// out with its line end, and the screen and progress text at most every
// console_pace_ms, which spares a write for every listed line.
constexpr long console_pace_ms = 40;

void PosixMachine::console_buffer(const char* text, size_t len) {
  take_back_room();
  if (len > sizeof out_ - out_len_) console_flush();
  if (len >= sizeof out_) {
    write_all(console_fd_, text, len);
    return;
  }
  std::memcpy(out_ + out_len_, text, len);
  out_len_ += len;
}

void PosixMachine::console_write(const char* text, size_t len) {
  console_buffer(text, len);
  if (stdout_is_terminal_ && std::memchr(text, '\n', len)) console_flush();
}

// The progress marks that follow go into the buffer's free room without a
// call; on a terminal only a few, so that the clock is looked at again
// soon (and whatever may keep the next mark waiting, a printer, a read
// that waits, a key or a sleep, takes the room back first).
void PosixMachine::console_write_paced(const char* text, size_t len) {
  console_buffer(text, len);
  if (stdout_is_terminal_ && out_len_ > 0 && clock_ms() - shown_ms_ >= console_pace_ms)
    console_flush();
  lend();
}

constexpr size_t marks_between_looks = 64;  // at the clock, on a terminal

void PosixMachine::lend() {
  lent_next_ = out_ + out_len_;
  size_t room = sizeof out_ - out_len_;
  if (stdout_is_terminal_ && room > marks_between_looks) room = marks_between_looks;
  lent_end_ = lent_next_ + room;
}

void PosixMachine::console_flush() {
  take_back_room();
  if (out_len_ > 0) write_all(console_fd_, out_, out_len_);
  out_len_ = 0;
  shown_ms_ = clock_ms();
}

// What the console holds is shown before a read that may keep it from the
// screen: at once when the input may arrive slowly (a pipe, a terminal, a
// device); before a read of a regular file once it has waited the pace, so
// that a slow disk shows the rows read before each read that makes it wait,
// and a fast one costs no write for every read.
void PosixMachine::show_before_read(bool regular) {
  bool held = out_len_ > 0 || (lent_next_ && lent_next_ > out_ + out_len_);
  if (!regular || (held && clock_ms() - shown_ms_ >= console_pace_ms)) console_flush();
}

bool PosixMachine::terminal_size(int* rows, int* cols) {
  winsize ws{};
  if (!stdout_is_terminal_ || ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

void PosixMachine::console_to_error() {
  console_flush();  // the room lent is taken back, and lent again only after a paced write
  console_fd_ = 2;
  stdout_is_terminal_ = isatty(2) == 1;
}

int PosixMachine::standard_output_open() { return fcntl(1, F_DUPFD_CLOEXEC, 3); }

void PosixMachine::set_cursor(int row, int col) {
  if (!stdout_is_terminal_) return;
  char seq[32];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
  console_write(seq, static_cast<size_t>(n));
}

// The cursor stays where it was. Blanking down to the last row of the
// 25-row screen blanks everything below first_row, so that a terminal with
// more rows keeps no stale text under the screen area either.
void PosixMachine::blank_rows(int first_row, int last_row) {
  if (!stdout_is_terminal_) return;
  char one[32];
  console_write("\x1b" "7", 2);
  if (last_row >= screen_last_row) {
    int n = std::snprintf(one, sizeof one, "\x1b[%d;1H\x1b[J", first_row + 1);
    console_write(one, static_cast<size_t>(n));
  } else {
    for (int row = first_row; row <= last_row; ++row) {
      int n = std::snprintf(one, sizeof one, "\x1b[%d;1H\x1b[2K", row + 1);
      console_write(one, static_cast<size_t>(n));
    }
  }
  console_write("\x1b" "8", 2);
}

// The port is opened without waiting for a printer that is off line (the
// status request must answer at once); the writes that follow may wait.
bool PosixMachine::open_printer() {
  if (printer_fd_ >= 0) return true;
  printer_fd_ = ::open(printer_device, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (printer_fd_ < 0) return false;
  int flags = fcntl(printer_fd_, F_GETFL);
  if (flags >= 0) fcntl(printer_fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

// The status register of the port, mapped onto the bits of the PC printer
// status; a port that cannot be opened or asked reports a time-out.
int PosixMachine::printer_status() {
  if (!open_printer()) return prn_timeout;
  int port = 0;
  if (ioctl(printer_fd_, LPGETSTATUS, &port) != 0) return prn_timeout;
  int status = 0;
  if (port & LP_PBUSY) status |= prn_not_busy;  // the busy line reads inverted
  if (port & LP_POUTPA) status |= prn_out_of_paper;
  if (port & LP_PSELECD) status |= prn_selected;
  if (!(port & LP_PERRORP)) status |= prn_io_error;  // the error line is active low
  return status;
}

void PosixMachine::printer_output(unsigned char byte) {
  take_back_room();  // the printer may be slow: the next mark looks at the clock
  if (open_printer()) write_all(printer_fd_, reinterpret_cast<const char*>(&byte), 1);
}

// One key: on a terminal without waiting for Enter, otherwise the next byte
// of standard input. The key is echoed to standard output; -1 when input
// has ended.
int PosixMachine::read_key() {
  console_flush();
  unsigned char c = 0;
  ssize_t n;
  bool terminal;
  {
    HoldStops hold;
    terminal = tcgetattr(0, &keyboard_settings) == 0;
    if (terminal) {
      single_keys = 1;
      termios raw = single_key_settings(keyboard_settings);
      tcsetattr(0, TCSANOW, &raw);
    }
  }
  do n = read(0, &c, 1); while (n < 0 && errno == EINTR);
  if (terminal) {
    HoldStops hold;
    single_keys = 0;
    tcsetattr(0, TCSANOW, &keyboard_settings);
  }
  if (n != 1) return -1;
  write_all(console_fd_, reinterpret_cast<const char*>(&c), 1);
  return c;
}

void PosixMachine::discard_input() {
  if (isatty(0)) tcflush(0, TCIFLUSH);
}

long PosixMachine::clock_ms() { return monotonic_ms() - start_ms_; }

void PosixMachine::sleep_ms(long ms) {
  console_flush();
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

DosDate PosixMachine::today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  DosDate d;
  d.day = static_cast<unsigned>(tm.tm_mday);
  d.month = static_cast<unsigned>(tm.tm_mon + 1);
  d.year = static_cast<unsigned>(tm.tm_year + 1900);
  d.dayofweek = static_cast<unsigned>(tm.tm_wday);
  return d;
}

std::string PosixMachine::working_directory() { return current_directory(); }

std::string current_directory() {
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace branok
