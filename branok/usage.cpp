// Placeholder entry: the usage report of a command line with no entries.
#include "usage.h"

#include <cstdio>

namespace branok {

// Writes the same usage text to stdout and returns 99 whatever the arguments are. The argument
// vector is left unnamed because only the count is looked at.
int branok_main(int argc, char**) {
  // The count conventionally includes the program name, so a bare command gives 1 and gets this
  // extra line first, while a count of 2 or more starts at the banner.
  if (argc < 2) std::fputs("\nThere are no option arguments.\n", stdout);
  std::fputs("BRANOK ...   v1.0\n\n", stdout);
  std::fputs("\nBRANOK: Invalid parameter specification\n\n", stdout);
  std::fputs("Usage: branok <filename>... <flag(s)>\n\n", stdout);
  std::fputs("Flags: -e            = Write program data to log file\n", stdout);
  std::fputs("       -g            = Ignore missing files\n", stdout);
  std::fputs("       -i            = Enable #include processing\n", stdout);
  std::fputs("       -l            = Generate listing only - no xref\n", stdout);
  std::fputs("       -o <outfile>  = Write output to named file\n", stdout);
  std::fputs("       -p            = Write output to line printer LPT1\n", stdout);
  std::fputs("       -r            = Cross-reference reserved words\n", stdout);
  std::fputs("       -s            = Write output to video screen\n", stdout);
  std::fputs("       -w width      = Width of output page; default = 78\n", stdout);
  std::fputs("                                             maximum = 150\n", stdout);
  // fputs adds no line end, so each string carries its own. This last one has none, and whatever
  // is written to stdout next continues on its line.
  std::fputs("Flags MUST FOLLOW all input file names", stdout);
  return 99;
}

}  // namespace branok
