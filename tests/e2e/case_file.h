// An end-to-end case: the command line, the files it starts with, and what
// the run must leave behind, read from one text file (see tests/e2e/README.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct NamedText {
  std::string name;
  std::string content;
};

struct Case {
  std::string path;                 // the case file
  std::vector<std::string> args;    // after the program name, placeholders unfilled
  int status = 0;
  int timeout_seconds = 20;
  std::string stdout_to;            // empty: a pipe; otherwise a path such as /dev/full
  std::vector<NamedText> files;     // input files, created before the run
  std::vector<std::string> dirs;    // directories created before the run
  std::optional<std::string> stdin_text;
  std::optional<std::string> expected_stdout;  // none: must be empty
  std::optional<std::string> expected_stderr;  // none: must be empty
  bool ignore_stdout = false;
  bool ignore_stderr = false;
  std::vector<NamedText> outputs;   // files that must exist with these bytes
  std::vector<std::string> absent;  // paths that must not exist
};

// Reads a case file; on a malformed file returns false and says why in *error.
bool parse_case(const std::string& path, Case* out, std::string* error);

// Splits a command line as a shell would: blanks separate words, single
// quotes keep everything, double quotes keep all but \" and \\, and a
// backslash outside quotes keeps the next character.
std::vector<std::string> split_words(const std::string& line);

// Interprets \\ \n \r \t \f \e \0 \xHH and a backslash before a line end
// (which joins the two lines).
std::string unescape(const std::string& text);

// Replaces every {NAME} of the table in text.
std::string fill_placeholders(std::string text,
                              const std::vector<NamedText>& values);

}  // namespace e2e
