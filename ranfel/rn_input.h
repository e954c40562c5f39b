// The sequence of input files: opening a file for reading, and the next
// source file from the command line or the work file.
#pragma once

#include <vector>

#include "rn_state.h"

namespace ranfel {

// A handle open for reading on the named file; a file that cannot be
// opened, or a directory, stops the run with "could not open".
int try_r_open(Ranfel& r, const char* name);

// The substitution or ignore file opened as the scanner's input.
void open_named_input(Ranfel& r, const char* name);

// Closes the current input, switches Mode 3 to 1 and 5 to 4, and opens the
// next source file as the scanner's input: 1, or 0 when none is left.
int next_yyin(Ranfel& r);

// The source names of the command line from next_arg on, in order ("-"
// with -c for standard input); next_arg stays.
std::vector<const char*> source_words(Ranfel& r);

// True for a letter whose option takes the next word when nothing follows
// it in its own word.
bool takes_argument(const Ranfel& r, char letter);

// A standard output that is a regular file and the same file as an input
// stops the run before anything is written.
void check_not_output(Ranfel& r, const File_info& in, const char* name);

// With -c, the word "-" names standard input as a source.
bool is_stdin_word(const Ranfel& r, const char* word);

}  // namespace ranfel
