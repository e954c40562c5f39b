// The substituter's run state, its command line and input sequencing, and
// its fatal-error exits.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lexyy.h"
#include "rn_hash.h"
#include "rn_out.h"
#include "rn_xtrct.h"

namespace ranfel {

// The one exception: thrown by fatal and fatal1 after the message is
// written, caught only by ranfel_run.
struct Fatal_exit {
  int status;
};

// Everything one run knows; a fresh one is a program at its start.
struct Ranfel {
  int Mode = 0;  // 1 substituting, 2 extracting, 3 reading substitutions, 4 truncating, 5 reading ignores
  int Truncation = 0;

  const char* workfile_name = nullptr;
  const char* ignore_file_name = nullptr;
  int workfile = -1;  // the work file's handle, once opened
  struct Work_buffer {
    char bytes[512];
    int len = 0;  // bytes held
    int pos = 0;  // the next byte to take
    bool eof = false;
  } work;
  std::string work_word;  // the last name read from the work file
  int next_arg = 0;
  int arg_count = 0;
  char** arg_vector = nullptr;
  int yyin = -1;  // the current input's file handle

  // Seams: memory comes from alloc (memory that free releases, or null when
  // none is left); input bytes come through read_fn.
  void* (*alloc)(std::size_t) = std::malloc;
  ssize_t (*read_fn)(int, void*, std::size_t) = nullptr;

  Output out;
  Scanner scan;
  Subst_table subst;
  Extract_table extract;
  void* report = nullptr;  // the sort array of the report

  Ranfel();
  Ranfel(const Ranfel&) = delete;
  Ranfel& operator=(const Ranfel&) = delete;
  ~Ranfel();
};

// Runs the program over a command line with the given state; returns the
// exit status.
int ranfel_run(Ranfel& r, int argc, char** argv);
// The program entry: a fresh run state over the command line.
int ranfel_main(int argc, char** argv);

[[noreturn]] void fatal(Ranfel& r, const char* message);
[[noreturn]] void fatal1(Ranfel& r, const char* format, const char* value);
[[noreturn]] void fatal1(Ranfel& r, const char* format, int value);
[[noreturn]] void trunc_error(Ranfel& r);
int try_r_open(Ranfel& r, const char* name);
int next_yyin(Ranfel& r);

// Memory for the tables; a failure stops the run with "out of memory".
void* rn_alloc(Ranfel& r, std::size_t n);
// A terminated copy of text[0..n).
char* rn_copy(Ranfel& r, const char* text, int n);

}  // namespace ranfel
