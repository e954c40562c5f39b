// Fuzzes the edit in place of -c -i, its backups (-b) and its dry run (-d)
// on files held in memory.  The first four bytes pick: bit 0 truncation
// (-n, its length from the fourth byte) rather than substitution, bit 1
// -b .orig, bit 2 a symbolic link to a.c named first, bit 3 a source h.c
// with a second name, bit 4 a.c named twice, bit 5 the sources in a
// directory, bit 6 (with truncation) an ignore file, bit 7 a missing
// source named last; the second and third bytes the file operation that a
// second edit makes fail.  The rest, parted by NUL bytes, is the
// substitution (or ignore) file and the sources a.c, b.c and h.c.
// What must hold: each source alone, substituted to standard output, gives
// what -i must make of it; -i ends with status 0 exactly when every source
// could be read and substituted and none that would change has a second
// name, and then every changed source holds that new content with its
// mode (and with -b its old file under the suffix), every unchanged one is
// untouched (the same file), links stay links, nothing else is left beside
// the sources, and the summary counts the changed files; a run that fails
// changes nothing.  With a file operation made to fail, the run ends as
// the clean one did or with status 1 and a known message, every source as
// it was (or, after a rename that failed halfway, those named as changed
// as -i makes them and the others as they were) and nothing left beside
// them but what the run could not remove and named.  -d ends as -i does, changes nothing, and its diff, applied by a
// strict patcher here, gives every source what -i gives it.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

namespace {

// The lines of a text, each with its line end (a last one may have none).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

// "N" or "N,M" of a hunk's side: its first line and count.
bool read_range(const std::string& s, size_t* at, long* first, long* count) {
  size_t p = *at;
  auto number = [&](long* n) {
    size_t start = p;
    *n = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') *n = *n * 10 + (s[p++] - '0');
    return p > start && *n < 100000000;
  };
  if (!number(first)) return false;
  *count = 1;
  if (p < s.size() && s[p] == ',') {
    ++p;
    if (!number(count)) return false;
  }
  *at = p;
  return true;
}

// Applies a unified diff to the texts, exactly: every context and removed
// line must be the text's own at its place.  Returns "" or what is wrong.
std::string apply_diff(const std::string& diff, std::map<std::string, std::string>* texts) {
  std::vector<std::string> d = lines_of(diff);
  std::set<std::string> patched;
  size_t k = 0;
  while (k < d.size()) {
    if (d[k].compare(0, 6, "--- a/") != 0 || d[k].back() != '\n') return "no --- line: " + d[k];
    std::string name = d[k].substr(6, d[k].size() - 7);
    if (k + 1 >= d.size() || d[k + 1] != "+++ b/" + name + "\n") return "no +++ line for " + name;
    if (!patched.insert(name).second) return name + " patched twice";
    auto text = texts->find(name);
    if (text == texts->end()) return "a diff of an unknown file " + name;
    std::vector<std::string> old = lines_of(text->second);
    std::string result;
    size_t at = 0;  // the old lines taken so far
    long new_lines = 0;
    k += 2;
    if (k >= d.size() || d[k].compare(0, 4, "@@ -") != 0) return "a file without hunks: " + name;
    while (k < d.size() && d[k].compare(0, 4, "@@ -") == 0) {
      const std::string& h = d[k];
      size_t p = 4;
      long old_first, old_count, new_first, new_count;
      if (!read_range(h, &p, &old_first, &old_count) || h.compare(p, 2, " +") != 0) return "a hunk header: " + h;
      p += 2;
      if (!read_range(h, &p, &new_first, &new_count) || h.compare(p, std::string::npos, " @@\n") != 0)
        return "a hunk header: " + h;
      size_t start = static_cast<size_t>(old_count == 0 ? old_first : old_first - 1);
      if (start < at || start > old.size()) return "a hunk out of place: " + h;
      for (; at < start; ++at, ++new_lines) result += old[at];
      if ((new_count == 0 ? new_lines : new_lines + 1) != new_first) return "a hunk's new start: " + h;
      long seen_old = 0, seen_new = 0;
      ++k;
      // The hunk's lines, as many as its counts say.
      while ((seen_old < old_count || seen_new < new_count) && k < d.size() &&
             (d[k][0] == ' ' || d[k][0] == '-' || d[k][0] == '+')) {
        std::string line = d[k].substr(1);
        if (k + 1 < d.size() && d[k + 1] == "\\ No newline at end of file\n") {
          line.pop_back();
          ++k;
        }
        char mark = d[k][0] == '\\' ? d[k - 1][0] : d[k][0];
        if (mark != '+') {
          if (at >= old.size() || old[at] != line) return "a line that is not the text's in " + name + ": " + line;
          ++at;
          ++seen_old;
        }
        if (mark != '-') {
          result += line;
          ++seen_new;
          ++new_lines;
        }
        ++k;
      }
      if (seen_old != old_count || seen_new != new_count) return "a hunk of other counts: " + h;
    }
    for (; at < old.size(); ++at) result += old[at];
    text->second = result;
  }
  return "";
}

struct Setup {
  bool truncating, backups, link, hard, twice, in_dir, ignore_file, missing;
  std::string dir;
  std::vector<std::string> mode_words;
};

// The file a source name stands for.
std::string target_of(const std::string& name, const Setup& s) {
  return name == s.dir + "link.c" ? s.dir + "a.c" : name;
}

bool is_backup(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".orig") == 0;
}

std::string line_of_err(const std::string& err) {
  size_t end = err.size() > 0 ? err.size() - 1 : 0;
  size_t start = err.rfind('\n', end > 0 ? end - 1 : 0);
  return err.substr(start == std::string::npos || end == 0 ? 0 : start + 1);
}

// The files named in a line "ranfel: changed: A B" (or "not changed").
std::set<std::string> named_in(const std::string& err, const std::string& head) {
  std::set<std::string> names;
  size_t at = err.find("\n" + head);
  if (at == std::string::npos) return names;
  size_t end = err.find('\n', at + 1);
  std::string list = err.substr(at + 1 + head.size(), end - at - 1 - head.size());
  size_t p = 0;
  while (p < list.size()) {
    size_t blank = list.find(' ', p + 1);
    std::string n = list.substr(p + 1, blank == std::string::npos ? std::string::npos : blank - p - 1);
    if (!n.empty()) names.insert(n);
    p = blank == std::string::npos ? list.size() : blank;
  }
  return names;
}

// A file made beside a source that the run could not remove, and said so.
bool named_unremoved(const std::string& name, const Result& r) {
  return r.err.find("ranfel: " + name + ": cannot be removed (") != std::string::npos;
}

void expect_untouched(const std::map<std::string, Tree_file>& before, const std::map<std::string, std::string>& links,
                      const char* what, const Result& r) {
  std::map<std::string, Tree_file> after = tree();
  for (const auto& a : after)
    if (!before.count(a.first) && !named_unremoved(a.first, r)) broken(what, "a file left beside the sources: " + a.first + "\n" + r.err);
  for (const auto& f : before)
    if (!after.count(f.first)) broken(what, f.first + " lost: " + r.err);
  for (const auto& f : before) {
    auto a = after.find(f.first);
    if (a == after.end() || a->second.ino != f.second.ino || a->second.data != f.second.data ||
        a->second.mode != f.second.mode)
      broken(what, f.first + " changed: " + r.err);
  }
  if (symlinks() != links) broken(what, "a link changed: " + r.err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 20000) return 0;
  int flags = data[0];
  int fault = data[1] << 8 | data[2];
  Setup s;
  s.truncating = flags & 1;
  s.backups = flags & 2;
  s.link = flags & 4;
  s.hard = flags & 8;
  s.twice = flags & 16;
  s.in_dir = flags & 32;
  s.ignore_file = s.truncating && (flags & 64);
  s.missing = flags & 128;
  s.dir = s.in_dir ? "src/" : "";
  std::vector<std::string> parts(4);
  {
    size_t p = 4, k = 0;
    while (k < parts.size() && p <= size) {
      size_t end = p;
      while (end < size && data[end] != 0) ++end;
      parts[k++] = bytes(data + p, end - p);
      p = end + 1;
    }
  }
  std::map<std::string, std::string> files{{s.dir + "a.c", parts[1]}, {s.dir + "b.c", parts[2]}};
  if (s.truncating) {
    s.mode_words = {"-n", std::to_string(1 + data[3] % 12)};
    if (s.ignore_file) {
      files["ign"] = parts[0];
      s.mode_words.insert(s.mode_words.end(), {"-M", "ign"});
    }
  } else {
    files["s.sub"] = parts[0];
    s.mode_words = {"s.sub"};
  }
  if (s.hard) files[s.dir + "h.c"] = parts[3];
  std::vector<std::string> sources;
  if (s.link) sources.push_back(s.dir + "link.c");
  sources.push_back(s.dir + "a.c");
  sources.push_back(s.dir + "b.c");
  if (s.hard) sources.push_back(s.dir + "h.c");
  if (s.twice) sources.push_back(s.dir + "a.c");
  if (s.missing) sources.push_back(s.dir + "none.c");

  auto setup = [&]() {
    reset(files);
    set_mode(s.dir + "a.c", 0100640 | (data[3] & 7));
    if (s.link) add_symlink(s.dir + "link.c", s.dir + "a.c");
    if (s.hard) add_hard_link(s.dir + "h2.c", s.dir + "h.c");
  };

  // Each source alone to standard output: what -i must make of it.
  setup();
  std::map<std::string, Tree_file> before = tree();
  std::map<std::string, std::string> links = symlinks();
  std::map<std::string, std::string> expected;  // by the file changed
  std::vector<std::string> distinct;
  bool can_edit = !s.missing;
  for (const std::string& name : sources) {
    std::string target = target_of(name, s);
    if (expected.count(target) || name == s.dir + "none.c") continue;
    std::vector<std::string> words{"-c"};
    words.insert(words.end(), s.mode_words.begin(), s.mode_words.end());
    words.push_back(name);
    Result r = run(words);
    check_result(r, "-c: a source alone");
    if (r.status != 0) can_edit = false;
    expected[target] = r.out;
    distinct.push_back(target);
    if (target == s.dir + "h.c" && r.out != before[target].data) can_edit = false;  // two names: refused
  }
  int changed = 0;
  for (const auto& e : expected) changed += e.second != before[e.first].data;

  std::vector<std::string> edit{"-c", "-i"};
  if (s.backups) edit.insert(edit.end(), {"-b", ".orig"});
  edit.insert(edit.end(), s.mode_words.begin(), s.mode_words.end());
  edit.insert(edit.end(), sources.begin(), sources.end());

  // The clean edit.
  Result clean = run(edit);
  check_result(clean, "-c -i");
  if (clean.status != (can_edit ? 0 : 1))
    broken("-c -i", "status " + std::to_string(clean.status) + " where the sources alone say otherwise: " + clean.err);
  std::map<std::string, Tree_file> edited = tree();
  if (clean.status != 0) {
    expect_untouched(before, links, "-c -i that failed", clean);
  } else {
    std::string summary = line_of_err(clean.err);
    std::string counts = " in " + std::to_string(changed) + " of " + std::to_string(distinct.size()) +
                         (distinct.size() == 1 ? " file\n" : " files\n");
    if (summary.compare(0, 8, "ranfel: ") != 0 || summary.size() < counts.size() ||
        summary.compare(summary.size() - counts.size(), counts.size(), counts) != 0)
      broken("-c -i", "a summary of other counts: " + clean.err);
    size_t want_files = before.size();
    for (const auto& e : expected) {
      const Tree_file& old = before[e.first];
      auto now = edited.find(e.first);
      if (now == edited.end()) broken("-c -i", e.first + " gone");
      if (e.second == old.data) {
        if (now->second.ino != old.ino || edited.count(e.first + ".orig")) broken("-c -i", e.first + " touched");
        continue;
      }
      if (now->second.data != e.second) broken("-c -i", e.first + " is not what substitution gives");
      if (now->second.mode != old.mode) broken("-c -i", e.first + " lost its mode");
      if (now->second.ino == old.ino || now->second.links != 1) broken("-c -i", e.first + " not renamed over");
      if (s.backups) {
        auto b = edited.find(e.first + ".orig");
        if (b == edited.end() || b->second.ino != old.ino || b->second.data != old.data)
          broken("-c -i -b", e.first + " without its old file under the suffix");
        ++want_files;
      }
    }
    if (edited.size() != want_files) broken("-c -i", "files left beside the sources");
    if (symlinks() != links) broken("-c -i", "a link changed");
  }

  // The same edit with one file operation failing.
  if (clean.calls > 0) {
    setup();
    fail_call(1 + fault % clean.calls);
    Result r = run(edit);
    check_result(r, "-c -i with a failure");
    std::map<std::string, Tree_file> after = tree();
    if (r.status == 0) {
      // (its summary may count a source twice whose identity could not be learned)
      if (clean.status != 0) broken("-c -i with a failure", "a success unlike the clean run: " + r.err);
      for (const auto& f : edited) {
        auto a = after.find(f.first);
        if (a == after.end() || a->second.data != f.second.data) broken("-c -i with a failure", f.first + " differs");
      }
      if (after.size() != edited.size()) broken("-c -i with a failure", "files left beside the sources");
    } else if (r.err.find(": cannot rename its new content over it (") == std::string::npos) {
      expect_untouched(before, links, "-c -i with a failure", r);
    } else {  // a rename failed after others: those named changed are, the others are not
      std::set<std::string> done = named_in(r.err, "ranfel: changed:");
      std::set<std::string> not_done = named_in(r.err, "ranfel: not changed:");
      for (const auto& e : expected) {
        bool named_done = false, named_not = false;
        for (const std::string& n : sources) {
          if (target_of(n, s) != e.first) continue;
          named_done = named_done || done.count(n);
          named_not = named_not || not_done.count(n);
        }
        const std::string& want = named_done ? e.second : before[e.first].data;
        if (named_done == named_not && e.second != before[e.first].data)
          broken("-c -i halfway", e.first + " named both or neither: " + r.err);
        if (after[e.first].data != want) broken("-c -i halfway", e.first + " is not as the message says: " + r.err);
      }
      for (const auto& a : after) {
        if (before.count(a.first)) continue;
        std::string source = a.first.substr(0, a.first.size() - 5);
        bool old_kept = s.backups && is_backup(a.first) && before.count(source) && a.second.data == before[source].data;
        if (!old_kept && !named_unremoved(a.first, r)) broken("-c -i halfway", "a file left beside the sources: " + a.first);
      }
    }
  }

  // The dry run: the same ending, nothing changed, a diff that gives -i's result.
  setup();
  std::vector<std::string> dry{"-c", "-d"};
  dry.insert(dry.end(), s.mode_words.begin(), s.mode_words.end());
  dry.insert(dry.end(), sources.begin(), sources.end());
  Result d = run(dry);
  check_result(d, "-c -d");
  if (d.status != clean.status) broken("-c -d", "another ending than -i: " + d.err);
  expect_untouched(before, links, "-c -d", d);
  if (d.status == 0) {
    if (d.err != clean.err) broken("-c -d", "another summary than -i: " + d.err);
    std::map<std::string, std::string> texts;
    for (const std::string& n : sources)
      if (n != s.dir + "none.c") texts[n] = before[target_of(n, s)].data;
    std::map<std::string, std::string> patched = texts;
    std::string wrong = apply_diff(d.out, &patched);
    if (!wrong.empty()) broken("-c -d", wrong + "\n" + d.out);
    // Each file patched once, under one of its names, into what -i makes of it.
    for (const auto& e : expected) {
      int under = 0;
      for (const auto& t : patched)
        if (target_of(t.first, s) == e.first && t.second != texts[t.first]) {
          ++under;
          if (t.second != e.second) broken("-c -d", "the diff does not give " + t.first + "\n" + d.out);
        }
      if (under > 1 || (under == 0 && e.second != before[e.first].data))
        broken("-c -d", "the diff changes " + e.first + " otherwise than -i\n" + d.out);
    }
  }
  return 0;
}
