// The character reader: hands the tokenizer the characters of a file that
// lie outside comments, string literals and character constants, and lists
// every byte it takes from the file as it goes. Bytes that no state needs
// to look at one by one (plain text between tokens, the inside of comments
// and literals) are taken and listed in runs.
#include "reader.h"

#include <cstring>


namespace branok {

namespace {

// What a scan inside a comment or literal does with a byte: 0 takes it and
// goes on, 1 stops before it (the state machine must see it), 2 takes a line
// end, which is listed and counted, and goes on.
struct SkipKinds {
  unsigned char kind[256];
};

constexpr SkipKinds make_skip_kinds(const char* stops) {
  SkipKinds t{};
  t.kind[static_cast<unsigned char>('\n')] = 2;
  // Only the file's get() knows whether a line feed follows a carriage
  // return, and a Ctrl-Z ends the file.
  t.kind[static_cast<unsigned char>('\r')] = 1;
  t.kind[26] = 1;
  for (const char* s = stops; *s; ++s) t.kind[static_cast<unsigned char>(*s)] = 1;
  return t;
}

constexpr SkipKinds in_string = make_skip_kinds("\"\\");
constexpr SkipKinds in_character = make_skip_kinds("'\\");
constexpr SkipKinds in_comment = make_skip_kinds("*/\\");

}  // namespace

int get_file_char(TextFile& cfile, int* f_eof) {
  int c = cfile.get();
  if (c < 0) {
    *f_eof = 1;
    return 0;
  }
  *f_eof = 0;
  return c;
}

CharReader::CharReader(RunState& st, TextFile& file) : st_(st), file_(file) { reload(); }

void CharReader::reload() {
  next_ = file_.ahead();
  end_ = file_.ahead_end();
  unlisted_ = next_;
}

// The bytes count as listed before they are: an exit on the way (a failed
// write) must not list them again.
void CharReader::list_taken() {
  const unsigned char* from = unlisted_;
  unlisted_ = next_;
  if (file_.listed && next_ > from)
    echo_run(st_, reinterpret_cast<const char*>(from), static_cast<size_t>(next_ - from));
}

// The byte just taken is a line end.
void CharReader::line_end() {
  const unsigned char* from = unlisted_;
  unlisted_ = next_;
  if (file_.listed) {
    const unsigned char* before = next_ - 1;
    list_line(st_, reinterpret_cast<const char*>(from),
              before > from ? static_cast<size_t>(before - from) : 0);
  }
}

void CharReader::finish() {
  list_taken();
  file_.take_to(next_);
}

// The next byte of the file, listed in its turn.
int CharReader::take(int* eof) {
  if (next_ < end_ && *next_ != '\r' && *next_ != 26) {
    int c = *next_++;
    if (c == '\n') line_end();
    return c;
  }
  return take_slow(eof);
}

// At the end of the read-ahead, a carriage return or a Ctrl-Z the file
// itself reads the byte, and may read on into its buffer.
int CharReader::take_slow(int* eof) {
  list_taken();
  file_.take_to(next_);
  int c = get_file_char(file_, eof);
  if (!*eof && file_.listed) {
    if (c == '\n') new_line(st_);
    else echo(st_, c);
  }
  reload();
  return c;
}

// Takes the bytes that kinds lets pass; true when it took any.
bool CharReader::skip(const unsigned char* kinds) {
  const unsigned char* from = next_;
  for (;;) {
    const unsigned char* p = find_marked(next_, end_, kinds);
    next_ = p;
    if (p == end_ || kinds[*p] != 2) break;
    ++next_;
    line_end();
  }
  return next_ != from;
}

// Inside a comment: the bytes that the state machine would only drop, and
// the line ends, slashes and asterisks, which change nothing but the
// comment's depth and the pending slash or asterisk, are taken here; a
// backslash, a carriage return, a Ctrl-Z and the end of the read-ahead are
// left to the state machine, and so is what follows the comment's end.
void CharReader::skip_comment(int* nesting_level, bool* comment_start, bool* comment_end) {
  while (*nesting_level > 0) {
    const unsigned char* p = find_in_comment(next_, end_, in_comment.kind);
    if (p != next_) *comment_start = *comment_end = false;
    next_ = p;
    if (p == end_) return;
    int c = *p;
    if (c == '\n') {
      ++next_;
      line_end();
      *comment_start = *comment_end = false;
    } else if (c == '*') {
      ++next_;
      if (*comment_start) {
        ++*nesting_level;
        *comment_start = *comment_end = false;
      } else {
        *comment_end = true;
      }
    } else if (c == '/') {
      ++next_;
      if (*comment_end) {
        --*nesting_level;
        *comment_end = false;
      } else {
        *comment_start = true;
      }
    } else {
      return;
    }
  }
}

// The byte at next_, in plain text at the start of a call of the state
// machine, is one it must look at (a slash, a quote, a backslash, a
// carriage return, a Ctrl-Z). A comment, a literal or a backslash with the
// byte after it that lie in the read-ahead are taken here, and true is
// returned: the call goes on in plain text after them. Otherwise false,
// with s the state of the call from next_ on.
bool CharReader::skip_plain_special(ScanState* s) {
  const unsigned char* p = next_;
  int c = *p;
  if (c == '/') {
    if (end_ - p < 2 || p[1] != '*') return false;
    next_ = p + 2;
    s->nesting_level = 1;
    skip_comment(&s->nesting_level, &s->comment_start, &s->comment_end);
    return s->nesting_level == 0;
  }
  if (c == '\\') return skip_transparent();
  if (c != '"' && c != '\'') return false;
  bool& quoted = c == '"' ? s->double_quotes : s->single_quotes;
  const unsigned char* kinds = c == '"' ? in_string.kind : in_character.kind;
  next_ = p + 1;
  quoted = true;
  for (;;) {
    skip(kinds);
    if (next_ == end_) return false;
    if (*next_ == c) {
      ++next_;
      quoted = false;
      return true;
    }
    if (*next_ != '\\' || !skip_transparent()) return false;
  }
}

// A backslash at next_ and the byte after it, when that lies in the
// read-ahead and needs no reading of its own.
bool CharReader::skip_transparent() {
  if (end_ - next_ < 2 || next_[1] == '\r' || next_[1] == 26) return false;
  next_ += 2;
  if (next_[-1] == '\n') line_end();
  return true;
}

// One call consumes whole comments (which nest), literals and the character
// after each backslash, and returns the first plain character after them.
// A slash that opens no comment is delivered and the character after it is
// held back for the next call; it has been listed already.
int CharReader::next(int* eof) { return next_from(eof, ScanState{}); }

// The same call of the state machine from the state s on.
int CharReader::next_from(int* eof, ScanState s) {
  int& nesting_level = s.nesting_level;
  bool& comment_start = s.comment_start;
  bool& comment_end = s.comment_end;
  bool& double_quotes = s.double_quotes;
  bool& single_quotes = s.single_quotes;
  bool& transparent = s.transparent;
  *eof = 0;
  for (;;) {
    int c;
    if (file_.held >= 0) {
      c = file_.held;
      file_.held = -1;
    } else {
      if (!transparent) {
        if (double_quotes) skip(in_string.kind);
        else if (single_quotes) skip(in_character.kind);
        else if (nesting_level > 0) skip_comment(&nesting_level, &comment_start, &comment_end);
      }
      c = take(eof);
      if (*eof) return 0;
    }
    if (transparent) {
      transparent = false;
      continue;
    }
    if (c == '\\') {
      transparent = true;
      continue;
    }
    if (!double_quotes && !single_quotes) {
      if (c == '*' && nesting_level > 0 && !comment_start) {
        comment_end = true;
        continue;
      }
      if (c == '/' && comment_end) {
        nesting_level--;
        comment_end = false;
        continue;
      }
      comment_end = false;
      if (c == '/') {
        if (comment_start && nesting_level == 0) {
          file_.held = c;
          return '/';
        }
        comment_start = true;
        continue;
      }
      if (c == '*' && comment_start) {
        nesting_level++;
        comment_start = false;
        continue;
      }
      if (comment_start && nesting_level == 0) {
        file_.held = c;
        return '/';
      }
      comment_start = false;
      if (nesting_level > 0) continue;
    }
    if (c == '"' && !single_quotes) {
      double_quotes = !double_quotes;
      continue;
    }
    if (double_quotes) continue;
    if (c == '\'') {
      single_quotes = !single_quotes;
      continue;
    }
    if (single_quotes) continue;
    return c;
  }
}

int CharReader::next_stop(int* eof, const CharStops& stops, Token* kept) {
  *eof = 0;
  for (;;) {
    if (file_.held < 0) {
      // Plain text: a byte that needs no state is delivered as itself.
      const unsigned char* from = next_;
      const unsigned char* p = find_marked(from, end_, stops.plain);
      if (kept && p > from && kept->len < token_max) {
        size_t n = static_cast<size_t>(p - from);
        size_t room = token_max - kept->len;
        std::memcpy(kept->text + kept->len, from, n < room ? n : room);
        kept->len += n < room ? n : room;
      }
      next_ = p;
      if (p < end_ && stops.plain[*p] == 1) {
        next_ = p + 1;
        return *p;
      }
    }
    int c = next(eof);
    if (*eof) return 0;
    if (stops.stop[static_cast<unsigned char>(c)]) return c;
    if (kept && kept->len < token_max) kept->text[kept->len++] = static_cast<char>(c);
  }
}

void list_pending(RunState& st) {
  if (st.listing) st.listing->list_taken();
}

int read_file_char(RunState& st, TextFile& rfile, int* r_eoflg) {
  CharReader reader(st, rfile);
  int c = reader.next(r_eoflg);
  reader.finish();
  return c;
}

}  // namespace branok
