// The dry run's unified diff: each changed stretch marks the lines it lies
// on in the old and the new text; stretches on a common or a next line are
// one block, and blocks closer than twice the context are one hunk.  The lines between
// blocks are the same in both texts, line for line.
#include "rn_diff.h"

#include <algorithm>

namespace ranfel {

namespace {

constexpr long long context = 3;

// The lines of a text: where each begins, and the text's end after them.
struct Lines {
  explicit Lines(const std::string& t) : text(t) {
    if (t.empty()) return;
    start.push_back(0);
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i] == '\n') start.push_back(static_cast<long long>(i) + 1);
  }
  long long count() const { return static_cast<long long>(start.size()); }
  // The line on which the byte at offset lies.
  long long of(long long offset) const {
    return std::upper_bound(start.begin(), start.end(), offset) - start.begin() - 1;
  }
  // Appends line i after its mark, with the note that a last line has no
  // line end.
  void put(std::string& out, char mark, long long i) const {
    long long from = start[static_cast<std::size_t>(i)];
    long long to = i + 1 < count() ? start[static_cast<std::size_t>(i) + 1] : static_cast<long long>(text.size());
    out += mark;
    out.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (text[static_cast<std::size_t>(to) - 1] != '\n') out += "\n\\ No newline at end of file\n";
  }
  const std::string& text;
  std::vector<long long> start;
};

// Lines first to last of the old text and of the new.
struct Block {
  long long old_first, old_last, new_first, new_last;
};

std::vector<Block> blocks_of(const Lines& old_lines, const Lines& new_lines,
                             const std::vector<Edit_run::Change>& changes) {
  std::vector<Block> blocks;
  for (const Edit_run::Change& c : changes) {
    Block b{old_lines.of(c.old_at), old_lines.of(c.old_at + std::max(c.old_len, 1LL) - 1),
            new_lines.of(c.new_at), new_lines.of(c.new_at + std::max(c.new_len, 1LL) - 1)};
    if (c.new_len == 0) b.new_last = b.new_first;
    if (!blocks.empty() && b.old_first <= blocks.back().old_last + 1) {  // a common or the next line
      blocks.back().old_last = std::max(blocks.back().old_last, b.old_last);
      blocks.back().new_last = std::max(blocks.back().new_last, b.new_last);
    } else {
      blocks.push_back(b);
    }
  }
  return blocks;
}

// "l,s" of a hunk's side (a lone line: "l"; no line: the line before it).
std::string range(long long first, long long count) {
  std::string text = std::to_string(count == 0 ? first : first + 1);
  if (count != 1) text += "," + std::to_string(count);
  return text;
}

void put_hunk(std::string& out, const Lines& old_lines, const Lines& new_lines,
              const Block* first, const Block* last) {
  long long old_from = std::max(0LL, first->old_first - context);
  long long old_to = std::min(old_lines.count() - 1, last->old_last + context);
  long long new_from = first->new_first - (first->old_first - old_from);
  long long new_to = last->new_last + (old_to - last->old_last);
  out += "@@ -" + range(old_from, old_to - old_from + 1) + " +" + range(new_from, new_to - new_from + 1) +
         " @@\n";
  long long at = old_from;
  for (const Block* b = first; b <= last; ++b) {
    for (; at < b->old_first; ++at) old_lines.put(out, ' ', at);
    for (long long i = b->old_first; i <= b->old_last; ++i) old_lines.put(out, '-', i);
    for (long long i = b->new_first; i <= b->new_last; ++i) new_lines.put(out, '+', i);
    at = b->old_last + 1;
  }
  for (; at <= old_to; ++at) old_lines.put(out, ' ', at);
}

}  // namespace

void unified_diff(std::string& out, const std::string& name, const std::string& old_text,
                  const std::string& new_text, const std::vector<Edit_run::Change>& changes) {
  Lines old_lines(old_text), new_lines(new_text);
  std::vector<Block> blocks = blocks_of(old_lines, new_lines, changes);
  if (blocks.empty()) return;
  out += "--- a/" + name + "\n+++ b/" + name + "\n";
  std::size_t first = 0;
  for (std::size_t i = 1; i <= blocks.size(); ++i) {
    if (i < blocks.size() && blocks[i].old_first - blocks[i - 1].old_last - 1 <= 2 * context) continue;
    put_hunk(out, old_lines, new_lines, &blocks[first], &blocks[i - 1]);
    first = i;
  }
}

}  // namespace ranfel
