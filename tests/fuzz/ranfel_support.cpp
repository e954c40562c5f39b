// The substituter's fuzz support: sandbox, in-process runs, common checks.
#include "ranfel_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "rn_main.h"

namespace ranfel_fuzz {

namespace fs = std::filesystem;

// The directory lives as long as the process; it is removed at exit.
const std::string& sandbox() {
  static const std::string* dir = [] {
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/ranfel-fuzz-XXXXXX");
    auto* d = new std::string(mkdtemp(&pattern[0]));
    std::atexit([] { fs::remove_all(*dir); });
    return d;
  }();
  return *dir;
}

void reset(const std::map<std::string, std::string>& files) {
  for (const auto& f : files) std::ofstream(sandbox() + "/" + f.first, std::ios::binary) << f.second;
}

static std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs in the sandbox and comes back: the fuzzer's own paths are relative
// to where it was started.
Result run(const std::vector<std::string>& words) {
  int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(sandbox().c_str()) != 0) broken("sandbox", "cannot enter it");
  std::vector<std::string> copy = words;
  std::string name = "ranfel";
  std::vector<char*> argv{&name[0]};
  for (std::string& w : copy) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  auto r = std::make_unique<ranfel::Ranfel>();
  r->out.fd = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  r->out.err_fd = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int status = ranfel::ranfel_run(*r, static_cast<int>(argv.size()) - 1, argv.data());
  ::close(r->out.fd);
  ::close(r->out.err_fd);
  r.reset();
  Result result{status, slurp(".stdout"), slurp(".stderr")};
  if (::fchdir(home) != 0) broken("sandbox", "cannot leave it");
  ::close(home);
  return result;
}

bool known_error(const std::string& err) {
  static const char* const whole[] = {
      "missing truncation parametrer\n", "argument after -n should be positive integer\n",
      "missing Ignore_file\n", "missing workfile\n", "missing substitutions file\n",
      "Unrecognised option\n", "Cannot have -M option without -n option\n",
      "incompatible options: -s and -X\n", "Missing substitution file\n",
      "flex input buffer overflowed\n", "read() in flex scanner failed\n",
      "no match in flex scanner - possible NULL in input\n", "EOF in comment\n",
      "maximum number of symbols exceeded\n", "out of memory\n",
  };
  for (const char* w : whole)
    if (err == w) return true;
  if (err.rfind("could not open ", 0) == 0 && err.size() >= 17 &&
      err.compare(err.size() - 2, 2, "\n\n") == 0)
    return true;
  return err.rfind("Cannot use ", 0) == 0 && err.size() > 26 &&
         err.compare(err.size() - 18, 18, " in a replacement\n") == 0;
}

void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void check_result(const Result& r, const char* what) {
  if (r.status == 0 && r.err.empty()) return;
  if (r.status == 1 && r.err.empty() && r.out.rfind("Usage :\n", 0) == 0) return;
  if (r.status == 1 && known_error(r.err)) return;
  broken(what, "status " + std::to_string(r.status) + ", stderr: " + r.err);
}

std::string bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace ranfel_fuzz
