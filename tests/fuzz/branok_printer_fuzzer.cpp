// Fuzzes the printer and its not-ready dialogue: after a flags byte (bit 0
// -o, bit 1 -s, bit 2 a directory named BRANOK.LST, bit 3 keys typed ahead
// of every prompt, bit 4 a source of two pages, so that a page heading is
// printed amid the listing), every byte is the next printer status the machine
// reports, or, when the dialogue asks, the key pressed; once the bytes run
// out the printer is ready.  What must hold: the run ends with status 0; the
// printer gets a prefix of what a ready printer gets (it stops for good at Q
// or D); after a D the rest, but for the one text that raised the prompt,
// goes to BRANOK.LST, or when that cannot be made printing goes on; a list
// file named by -o gets everything; the prompt shows its D line only while
// no list file exists.  On the terminal side: keys typed ahead never answer
// a prompt, the whole prompt is on the screen when its key is read, and the
// key is echoed.
#include <cstdint>
#include <map>

#include "fuzz_support.h"

namespace {

std::string source_of(int lines) {
  std::string text = "#include <stdio.h>\nint main(void) { return 0; }\n";
  for (int i = 0; i < lines; ++i) text += "x" + std::to_string(i % 7) + " = y;\n";
  return text;
}
const std::string one_page = source_of(8), two_pages = source_of(60);

const char* const prompt_rows[] = {
    "Press 'Q' to quit - ZOVA will not be printed",
    "              'D' to redirect to 'BRANOK.LST' disk file",
    "               'R' to retry the printer.",
};

struct ScriptedPrinter : fuzz::FuzzMachine {
  using fuzz::FuzzMachine::FuzzMachine;
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  bool type_ahead = false;

  int printer_status() override {
    if (type_ahead) typed_ahead = "Q";  // typed while the lister prints
    return next < end ? *next++ : branok::prn_selected | branok::prn_not_busy;
  }
  int read_key() override {
    if (!typed_ahead.empty()) fuzz::fail("keys typed ahead are still there at the prompt", console);
    check_prompt_shown();
    if (next < end) keys.assign(1, static_cast<char>(*next++));
    size_t echo_at = console.size();
    int key = fake::FakeMachine::read_key();
    if (key >= 0 && (console.size() != echo_at + 1 || console.back() != static_cast<char>(key)))
      fuzz::fail("the key is not echoed", console);
    return key;
  }
  std::string picture() const {
    std::string text = console + "\n--- the screen, the cursor at row " +
                       std::to_string(screen.row) + " column " + std::to_string(screen.col) + ":\n";
    for (int r = 0; r < 25; ++r) text += screen.line(r) + "\n";
    return text;
  }
  // The prompt's rows stand right above the cursor, which is at the start
  // of its row, the D row among them or not.  (A line end does not blank
  // the rest of a row: in screen mode older text may stand to the right of
  // a prompt row.)
  bool row_shows(int row, const char* text) const {
    return row >= 0 && screen.row_starts_with(row, text);
  }
  void check_prompt_shown() {
    if (!terminal) return;
    int row = screen.row - 1;
    bool d_row = row_shows(row - 1, prompt_rows[1]);
    if (screen.col != 0 || !row_shows(row, prompt_rows[2]) ||
        !row_shows(row - 1 - d_row, prompt_rows[0]))
      fuzz::fail("the prompt is not on the screen when its key is read", picture());
  }
};

std::vector<std::string> args_for(int flags) {
  std::vector<std::string> args{"T.C", "-p"};
  if (flags & 1) args.insert(args.end(), {"-o", "out.lst"});
  if (flags & 2) args.push_back("-s");
  return args;
}

// What a ready printer gets with these flags.
const std::string& ready_output(int flags) {
  static std::map<int, std::string> known;
  auto found = known.find(flags);
  if (found != known.end()) return found->second;
  fuzz::FuzzMachine m({{"T.C", flags & 16 ? two_pages : one_page}});
  if (fuzz::run_lister(args_for(flags), m) != 0) fuzz::fail("setup: a ready printer", m.console);
  return known[flags] = m.printed;
}

std::string without_summary(const std::string& lst) {
  size_t summary = fuzz::rfind_text(lst, "\nAllowable Symbols: 5000\nUnique    Symbols: ");
  if (summary == std::string::npos) fuzz::fail("a list file without the summary", lst);
  return lst.substr(0, summary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4000) return 0;
  int flags = data[0] & 19;
  bool blocked = data[0] & 4;
  const std::string& ready = ready_output(flags);

  std::map<std::string, std::string> files{{"T.C", flags & 16 ? two_pages : one_page}};
  if (blocked) files["BRANOK.LST/"] = "";  // a directory: the redirection fails
  ScriptedPrinter m(files);
  m.next = data + 1;
  m.end = data + size;
  m.terminal = true;
  m.type_ahead = data[0] & 8;
  int status = fuzz::run_lister(args_for(flags), m);
  fuzz::check_common(status, m);
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " with a printer", m.console);

  if (!fuzz::text_at(ready, 0, m.printed))
    fuzz::fail("the printer got other than a ready printer's start", m.printed);
  size_t prompts = fuzz::count_text(m.console, "\nPrinter not ready...\n");
  size_t d_lines = fuzz::count_text(m.console, "'D' to redirect to 'BRANOK.LST' disk file\n");
  if (fuzz::count_text(m.console, "'R' to retry the printer.\n") != prompts)
    fuzz::fail("a prompt without its R line", m.console);
  if ((flags & 1) && d_lines != 0) fuzz::fail("the D line with a list file", m.console);
  if (flags & 1) {
    if (without_summary(m.read("out.lst")) != ready)
      fuzz::fail("the list file differs from a ready printer's output", m.console);
    if (!blocked && m.find("BRANOK.LST"))
      fuzz::fail("BRANOK.LST made with a list file", m.console);
    return 0;
  }
  if (blocked) {
    if (fuzz::count_text(m.console, "\nUnable to create BRANOK list file - BRANOK.LST\n") > d_lines)
      fuzz::fail("more failed redirections than prompts that offered one", m.console);
    return 0;
  }
  if (!m.find("BRANOK.LST")) return 0;
  // The run's closing line end goes to BRANOK.LST only: it is a list file now.
  std::string rest = without_summary(m.read("BRANOK.LST"));
  if (rest.empty() || rest.back() != '\n')
    fuzz::fail("BRANOK.LST without its closing line end", rest);
  rest.pop_back();
  if (m.printed.size() + rest.size() >= ready.size() ||
      !fuzz::ends_with(ready, rest))
    fuzz::fail("BRANOK.LST is not the rest of the output",
               rest + "\n--- printed:\n" + m.printed + "\n--- ready:\n" + ready);
  std::string lost = ready.substr(m.printed.size(), ready.size() - rest.size() - m.printed.size());
  if (lost.size() != 1 && lost.find('\n') != std::string::npos)
    fuzz::fail("more than the one text that raised the prompt is lost", lost);
  if (d_lines == 0) fuzz::fail("BRANOK.LST made without the D line shown", m.console);
  return 0;
}
