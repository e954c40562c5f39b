// Fuzzes the search for input and include files over a tree of directories
// and files in memory: the start-up directory, the alternate directories a
// queue file sets (#qpath), names with and without a directory part or a
// drive, and names in any letter case.  The fuzzer's bytes are steps, two
// bytes each: make a file (its content a marker name of its own), make a
// directory where a file name could be, set an alternate directory, look a
// name up through the queue, or (with -i, bit 0 of the first byte) through
// an include directive of a source the queue names.  A model of the search,
// written here from the rules, says which file each lookup finds or which
// path it tried last.  What must hold: the run ends with status 0 (-g), the
// table holds exactly the markers of the files found, a file found by its
// letter case alone is shown under the path as it is in the tree, and every
// lookup that finds nothing shows the last path it tried.
#include <strings.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing.h"

namespace {

// Where files and directories are made: relative ones under the working
// directory.
const char* const dirs[] = {"", "inc", "Inc", "INC", "inc/sub", "Inc/SUB", "/alt", "/ALT", "/alt/x", "/Alt/X"};
// File and directory names, alike but for their letter case.
const char* const names[] = {"a.h", "A.H", "a.H", "A.h", "b.c", "B.C", "ab.h", "Ab.H", "aB.h", "B.c"};
// #qpath paths as a queue file writes them.
const char* const qpaths[] = {"inc", "INC", "Inc/", "inc\\", "/alt", "/ALT/", "C:\\alt", "\\Alt\\x",
                              "inc/SUB", "", "nowhere", "c:"};
// Include names: some with a directory part, one with a drive.
const char* const includes[] = {"a.h", "A.H", "inc/a.h", "INC\\A.H", "Inc/sub/b.c", "a:ab.h",
                                "/alt/x/B.C", "/ALT/a.h", "sub/a.h", "nowhere/a.h"};

template <size_t N>
const char* pick(const char* const (&list)[N], uint8_t b) {
  return list[b % N];
}

// The model: a tree of directories, each entry a file (with its marker) or
// a directory.
struct Dir {
  std::map<std::string, std::unique_ptr<Dir>> dirs;
  std::map<std::string, std::string> files;  // name -> marker
  bool has(const std::string& n) const { return dirs.count(n) || files.count(n); }
};

std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

struct Model {
  Dir root;
  const std::string cwd = fuzz::work_dir;

  std::string absolute(const std::string& path) const {
    return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  }
  // The directory at path, made with those above it; null where a file
  // stands in the way.
  Dir* dir_at(const std::string& path) {
    Dir* d = &root;
    for (const std::string& p : parts_of(absolute(path))) {
      if (d->files.count(p)) return nullptr;
      auto& next = d->dirs[p];
      if (!next) next.reset(new Dir);
      d = next.get();
    }
    return d;
  }

  // The entry a lookup takes in d for name: the name itself, else the
  // smallest one alike but for letter case; "" when none.
  static std::string entry_for(const Dir& d, const std::string& name) {
    if (d.has(name)) return name;
    std::string best;
    auto consider = [&](const std::string& e) {
      if (e.size() == name.size() && strcasecmp(e.c_str(), name.c_str()) == 0 &&
          (best.empty() || e < best))
        best = e;
    };
    for (const auto& e : d.dirs) consider(e.first);
    for (const auto& e : d.files) consider(e.first);
    return best;
  }

  // Opens path as the lister does: exactly, or when nothing has that path
  // each part in any letter case.  Gives the marker and the path as found.
  bool open(const std::string& path, std::string* marker, std::string* found) const {
    std::vector<std::string> parts = parts_of(path);
    bool abs = !path.empty() && path[0] == '/';
    std::string start = abs ? "/" : "";
    // Exactly.
    const Dir* d = abs ? &root : exact_dir(cwd);
    bool missing = false;
    for (size_t i = 0; d && i + 1 < parts.size(); ++i) {
      auto it = d->dirs.find(parts[i]);
      if (it == d->dirs.end()) missing = true;
      d = it == d->dirs.end() ? nullptr : it->second.get();
    }
    if (d && !parts.empty()) {
      auto f = d->files.find(parts.back());
      if (f != d->files.end()) {
        *marker = f->second;
        *found = path;
        return true;
      }
      if (d->dirs.count(parts.back())) return false;  // a directory: no file, not missing
      missing = true;
    }
    if (!missing || parts.empty()) return false;
    // In any letter case.
    d = abs ? &root : exact_dir(cwd);
    std::string folded = start;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string e = entry_for(*d, parts[i]);
      if (e.empty()) return false;
      folded += e;
      if (i + 1 == parts.size()) {
        auto f = d->files.find(e);
        if (f == d->files.end()) return false;
        *marker = f->second;
        *found = folded;
        return true;
      }
      auto it = d->dirs.find(e);
      if (it == d->dirs.end()) return false;
      d = it->second.get();
      folded += '/';
    }
    return false;
  }
  const Dir* exact_dir(const std::string& path) const {
    const Dir* d = &root;
    for (const std::string& p : parts_of(path)) {
      auto it = d->dirs.find(p);
      if (it == d->dirs.end()) return nullptr;
      d = it->second.get();
    }
    return d;
  }
};

// A path as the lister composes it to open: the drive dropped, backslashes
// made slashes, a slash after a directory that lacks one.
std::string with_slash(std::string dir) {
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string without_drive(const std::string& path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  return drive ? path.substr(2) : path;
}

struct Lookup {
  bool found = false;
  bool top_level = true;  // named by the queue, not by an include
  bool header = false;    // written with an extension that begins with ".h"
  std::string marker, path;  // the marker and the path found, or the last path tried
};

// The places a name is looked for: its own directory when it has one, else
// the start-up directory and then every alternate directory that is set.
Lookup look_up(const Model& model, const std::string& name, const std::string (&alt)[4],
               const bool (&alt_set)[4]) {
  std::string rest = without_drive(name);
  size_t sep = rest.find_last_of("/\\");
  std::vector<std::string> places;
  std::string base = rest;
  if (sep != std::string::npos) {
    places.push_back(with_slash(rest.substr(0, sep + 1)));
    base = rest.substr(sep + 1);
  } else {
    places.push_back(model.cwd + "/");
    for (int i = 0; i < 4; ++i) {
      if (!alt_set[i]) continue;
      std::string path = alt[i];  // a #qpath path ends with a separator
      if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
      places.push_back(with_slash(without_drive(path)));
    }
  }
  Lookup l;
  size_t dot = base.rfind('.');
  l.header = dot != std::string::npos && base.compare(dot, 2, ".h") == 0;
  for (const std::string& place : places) {
    l.path = place + base;
    if (model.open(l.path, &l.marker, &l.path)) {
      l.found = true;
      return l;
    }
  }
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 49) return 0;  // 24 steps at most
  bool with_includes = data[0] & 1;
  fuzz::FuzzMachine m;
  Model model;
  model.dir_at(model.cwd);
  std::string queue;
  std::string alt[4];
  bool alt_set[4] = {false, false, false, false};
  std::vector<Lookup> lookups;
  int markers = 0, sources = 0;
  // The tree is made first, whole: the run sees it as it is at the end.
  for (size_t i = 1; i + 1 < size; i += 2) {
    uint8_t op = data[i] % 4, arg = data[i + 1];
    if (op == 0 || op == 1) {  // a file, or a directory, in one of the directories
      std::string dir = pick(dirs, arg), name = pick(names, static_cast<uint8_t>(arg / 10));
      Dir* d = model.dir_at(dir);
      if (!d || d->has(name)) continue;
      std::string path = model.absolute(dir) + "/" + name;
      if (op == 0) {
        std::string marker = "m" + std::to_string(markers++);
        d->files[name] = marker;
        m.add_file(path, marker + ";\n");
      } else {
        d->dirs[name].reset(new Dir);
        m.add_dir(path);
      }
    }
  }
  for (size_t i = 1; i + 1 < size; i += 2) {
    uint8_t op = data[i] % 4, arg = data[i + 1];
    if (op < 2) continue;
    if (op == 2) {  // an alternate directory: 1 to 4, or 5 that sets none
      int n = arg % 5;
      std::string path = pick(qpaths, static_cast<uint8_t>(arg / 5));
      queue += "#qpath" + std::to_string(n + 1) + " \"" + path + "\"\n";
      if (n < 4) {
        alt[n] = path;
        alt_set[n] = true;  // even an empty path: it gets a slash and means the root
      }
    } else if (!with_includes || arg % 2 == 0) {  // a name of the queue
      std::string name = pick(names, static_cast<uint8_t>(arg / 2));
      queue += name + "\n";
      lookups.push_back(look_up(model, name, alt, alt_set));
    } else {  // a source in the working directory that includes a name
      std::string source = "s" + std::to_string(sources++) + ".c";
      std::string name = pick(includes, static_cast<uint8_t>(arg / 2));
      m.add_file(source, "#include <" + name + ">\n");
      queue += source + "\n";
      lookups.push_back(look_up(model, name, alt, alt_set));
      lookups.back().top_level = false;
    }
  }
  m.add_file("q", queue);
  std::vector<std::string> args{"@q", "-g", "-o", "out.lst"};
  if (with_includes) args.push_back("-i");

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " with -g", m.console);

  std::string lst = m.read("out.lst");
  fuzz::Listing listing;
  fuzz::ListingLayout layout{fuzz::fixed_pdate, 78, false};
  std::string error = fuzz::parse_listing(lst, layout, &listing);
  if (error.empty()) error = fuzz::check_xref(listing);
  if (!error.empty()) fuzz::fail("list file: " + error, lst);

  std::set<std::string> expected, listed;
  size_t missing = 0;
  for (const Lookup& l : lookups) {
    if (l.found) {
      expected.insert(l.marker);
      if (l.top_level && !l.header && fuzz::find_text(lst, "  " + l.path + "    ") == std::string::npos)
        fuzz::fail("a file found is not shown under its path " + l.path, queue + "\n---\n" + lst);
      continue;
    }
    ++missing;
    if (fuzz::find_text(m.console, "\nUnable to open input file: " + l.path + "\n") == std::string::npos)
      fuzz::fail("a lookup that found nothing does not show its last path " + l.path,
                 queue + "\n---\n" + m.console + "\n---\n" + lst);
  }
  for (const fuzz::XrefEntry& e : listing.xref)
    if (e.name.size() > 1 && e.name[0] == 'm' && e.name[1] >= '0' && e.name[1] <= '9')
      listed.insert(e.name);
  if (listed != expected) {
    std::string want, got;
    for (const std::string& s : expected) want += s + " ";
    for (const std::string& s : listed) got += s + " ";
    fuzz::fail("the files read are not the files the search should find: expected " + want +
                   "read " + got,
               queue);
  }
  if (fuzz::count_text(m.console, "\nUnable to open input file: ") != missing)
    fuzz::fail("more or fewer lookups found nothing than the model says", queue + "\n---\n" + m.console);
  return 0;
}
