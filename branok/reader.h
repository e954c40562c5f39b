// The character reader over several deliveries: it hands out the characters
// read_file_char would deliver, one after another, and lists the bytes it
// takes from the file in runs rather than one at a time.
#pragma once

#include <cstddef>
#include <string>

#include "run_state.h"

namespace branok {

// Which delivered characters end a run of deliveries (stop[c] is 1), and
// what a scan of plain text does with a byte of the file (plain[c]): 0 the
// byte is delivered as itself and passed over, 1 it is delivered and stops
// the run, 2 the scanning state machine must look at it.
struct CharStops {
  unsigned char stop[256];
  unsigned char plain[256];
};

constexpr bool needs_state_machine(int c) {
  return c == '\\' || c == '/' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == 26;
}

template <typename Stops>
constexpr CharStops make_char_stops(Stops stops) {
  CharStops t{};
  for (int c = 0; c < 256; ++c) {
    t.stop[c] = stops(c) ? 1 : 0;
    t.plain[c] = needs_state_machine(c) ? 2 : t.stop[c];
  }
  return t;
}

// One reader takes bytes from one file from its creation to finish(), and
// nothing else reads that file meanwhile. Every byte taken is listed by the
// time finish() returns; a line end is listed, and the line counted, at
// once, so that linum is always that of the last byte taken.
class CharReader {
 public:
  CharReader(RunState& st, TextFile& file);
  CharReader(const CharReader&) = delete;
  CharReader& operator=(const CharReader&) = delete;

  // The next character read_file_char would deliver: the flag 0, or 0 with
  // the flag 1 at the end of the file.
  int next(int* eof);

  // Characters as next() delivers them, up to the first one that stops,
  // which is returned (0 with the flag 1 at the end of the file). Those
  // before it are added to kept while it holds fewer than kept_max
  // characters, or dropped when kept is null.
  int next_stop(int* eof, const CharStops& stops, std::string* kept, size_t kept_max);

  void finish();

 private:
  int take(int* eof);
  int take_slow(int* eof);
  bool skip(const unsigned char* kinds);
  void line_end();
  void list_taken();
  void reload();

  RunState& st_;
  TextFile& file_;
  const unsigned char* next_;   // the next byte of the read-ahead to take
  const unsigned char* end_;    // the end of the read-ahead
  const unsigned char* unlisted_;  // the first byte taken and not yet listed
};

}  // namespace branok
