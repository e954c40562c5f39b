// The real machine on a POSIX host: standard output, ANSI screen control
// when standard output is a terminal, the parallel printer /dev/lp0, the
// keyboard on standard input, the clock, the date and the working directory.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

#include "machine.h"

namespace branok {

namespace {

long monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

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

// Console text waits in a buffer. Where nobody watches (a file or a pipe)
// it goes out when the buffer is full; on a terminal a message goes out with
// its line end, and the screen and progress text at most every
// console_pace_ms, which spares a write for every listed line.
constexpr size_t console_buffer_size = 65536;
constexpr long console_pace_ms = 40;

void PosixMachine::console_buffer(const char* text, size_t len) {
  if (len == 1) out_.push_back(*text);  // a progress mark
  else out_.append(text, len);
  if (out_.size() >= console_buffer_size) console_flush();
}

void PosixMachine::console_write(const char* text, size_t len) {
  console_buffer(text, len);
  if (stdout_is_terminal_ && std::memchr(text, '\n', len)) console_flush();
}

void PosixMachine::console_write_paced(const char* text, size_t len) {
  console_buffer(text, len);
  if (stdout_is_terminal_ && !out_.empty() && clock_ms() - shown_ms_ >= console_pace_ms)
    console_flush();
}

void PosixMachine::console_flush() {
  if (!out_.empty()) write_all(1, out_.data(), out_.size());
  out_.clear();
  if (stdout_is_terminal_) shown_ms_ = clock_ms();
}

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
  std::string seq = "\x1b" "7";
  char one[32];
  if (last_row >= screen_last_row) {
    std::snprintf(one, sizeof one, "\x1b[%d;1H\x1b[J", first_row + 1);
    seq += one;
  } else {
    for (int row = first_row; row <= last_row; ++row) {
      std::snprintf(one, sizeof one, "\x1b[%d;1H\x1b[2K", row + 1);
      seq += one;
    }
  }
  seq += "\x1b" "8";
  console_write(seq.data(), seq.size());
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
  if (open_printer()) write_all(printer_fd_, reinterpret_cast<const char*>(&byte), 1);
}

// One key: on a terminal without waiting for Enter, otherwise the next byte
// of standard input. The key is echoed to standard output; -1 when input
// has ended.
int PosixMachine::read_key() {
  console_flush();
  unsigned char c = 0;
  ssize_t n;
  termios saved;
  bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  do n = read(0, &c, 1); while (n < 0 && errno == EINTR);
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  if (n != 1) return -1;
  write_all(1, reinterpret_cast<const char*>(&c), 1);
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

std::string PosixMachine::working_directory() {
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
}

bool PosixMachine::file_write(int fd, const char* data, size_t len) {
  return write_all(fd, data, len);
}

bool PosixMachine::file_close(int fd) { return close(fd) == 0; }

}  // namespace branok
