// Test fixture: a fresh run state and a fresh working directory per test,
// with the run's standard output and error captured in files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rn_main.h"

struct Run_result {
  int status;
  std::string out;
  std::string err;
};

class Run_in_dir : public testing::Test {
 public:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/ranfel-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  static void write_file(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the program over the words after its name; setup may change the
  // fresh run state first (its seams).
  static Run_result run(std::vector<std::string> words,
                        const std::function<void(ranfel::Ranfel&)>& setup = {}) {
    std::vector<char*> argv;
    std::string name = "ranfel";
    argv.push_back(name.data());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    auto r = std::make_unique<ranfel::Ranfel>();
    r->out.fd = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    r->out.err_fd = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (setup) setup(*r);
    int status = ranfel::ranfel_run(*r, static_cast<int>(argv.size()) - 1, argv.data());
    ::close(r->out.fd);
    ::close(r->out.err_fd);
    r.reset();
    return {status, read_file("stdout.txt"), read_file("stderr.txt")};
  }

 private:
  std::filesystem::path old_dir_;
  std::filesystem::path dir_;
};
