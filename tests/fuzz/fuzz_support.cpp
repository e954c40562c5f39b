// The fake machine, the sandbox directory and the run of the lister that
// every fuzz target uses.
#include "fuzz_support.h"

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../common/open_fds.h"
#include "run_state.h"

namespace fuzz {

const char* const fixed_pdate = "Wed 1/02/80";

namespace {

std::string sandbox_path;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void remove_tree(const std::string& path) {
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void remove_sandbox() {
  if (sandbox_path.empty()) return;
  if (chdir("/") == 0) remove_tree(sandbox_path);
}

void write_file(const std::string& name, const std::string& content) {
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    mkdir(name.substr(0, slash).c_str(), 0777);
  std::ofstream out(name, std::ios::binary);
  out << content;
}

}  // namespace

std::string enter_sandbox() {
  // In memory where the host has it: the runs are mostly file operations.
  char shm_templ[] = "/dev/shm/branok-fuzz-XXXXXX";
  char tmp_templ[] = "/tmp/branok-fuzz-XXXXXX";
  char* templ = mkdtemp(shm_templ) ? shm_templ : tmp_templ;
  if ((templ == tmp_templ && !mkdtemp(tmp_templ)) || chdir(templ) != 0) {
    std::perror("sandbox");
    abort();
  }
  char real[PATH_MAX];
  sandbox_path = realpath(templ, real) ? real : templ;
  atexit(remove_sandbox);
  return sandbox_path;
}

void reset_sandbox(const std::map<std::string, std::string>& files) {
  DIR* d = opendir(".");
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  for (const std::string& name : names) remove_tree(sandbox_path + "/" + name);
  for (const auto& file : files) write_file(file.first, file.second);
}

int run_lister(const std::vector<std::string>& entries, FuzzMachine& machine) {
  std::vector<std::string> args;
  args.push_back("branok");
  args.insert(args.end(), entries.begin(), entries.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  machine.console.clear();
  machine.printed.clear();
  return branok::branok_main(static_cast<int>(args.size()), argv.data(), machine);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string text_mode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 26) break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

size_t delimited_name_at(const std::string& t, size_t p, std::string* name) {
  while (p < t.size() && t[p] == ' ') ++p;
  if (p >= t.size()) return std::string::npos;
  char closing;
  if (t[p] == '<' || t[p] == '>')
    closing = '>';
  else if (t[p] == '"')
    closing = '"';
  else
    return std::string::npos;
  size_t end = t.find(closing, p + 1);
  if (end == std::string::npos) return std::string::npos;
  name->clear();
  for (size_t i = p + 1; i < end && t[i] != '\0'; ++i)
    if (t[i] != ' ') *name += t[i];
  return end + 1;
}

int open_fd_count() { return open_descriptor_count(); }

void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
  std::fwrite(detail.data(), 1, detail.size(), stderr);  // NUL bytes included
  std::fputc('\n', stderr);
  abort();
}

void check_common(int status, int fds_before, const FuzzMachine& machine) {
  bool known = (status >= 0 && status <= 9) || status == 99;
  if (!known)
    fail("exit status " + std::to_string(status) + " is none of 0..9, 99", machine.console);
  int fds_after = open_fd_count();
  if (fds_after != fds_before)
    fail("file descriptors open before and after the run: " + std::to_string(fds_before) + " " +
             std::to_string(fds_after),
         machine.console);
  if (status == 99 &&
      machine.console.find("Flags MUST FOLLOW all input file names") == std::string::npos)
    fail("status 99 without the usage report", machine.console);
}

}  // namespace fuzz
