// With -c and -n: the names written at the truncation length, each once,
// grouped by what they became; when a second name becomes what a first one
// did, the standard error stream is told, once for each pair.
#include "rn_cuts.h"

#include <string>

namespace ranfel {

static void warn(Ranfel& r, std::string_view first, std::string_view second,
                 std::string_view cut) {
  std::string text = "ranfel: ";
  text.append(first).append(" and ").append(second).append(" both become ").append(cut) += '\n';
  err_write(r.out, *r.host, text.data(), text.size());
}

void note_cut(Ranfel& r, const char* name, int len, int written) {
  if (written != r.Truncation) return;  // shorter or kept whole: nothing can become it
  Cut_table& t = r.cuts;
  if (t.seen.count(std::string_view(name, static_cast<std::size_t>(len)))) return;
  t.names.emplace_back(name, static_cast<std::size_t>(len));
  std::string_view kept = t.names.back();
  t.seen.insert(kept);
  std::string_view cut = kept.substr(0, static_cast<std::size_t>(written));
  std::vector<std::string_view>& alike = t.became[cut];
  for (std::string_view other : alike) warn(r, other, kept, cut);
  alike.push_back(kept);
}

}  // namespace ranfel
