// Command line of the substituter (placeholder: the usage text).
#include "rn_main.h"

#include <cstdio>

namespace ranfel {

static const char* const usage_text[] = {
    "Usage :",
    "ranfel subst_file source_files ... (applies substitutions)",
    "or ranfel substfile -F workfile (contains filenames)",
    "or ranfel -S subst_file source_files.",
    "or ranfel -X source_files (extracts names and strings)",
    "or ranfel -F workfile -X (extracts names and strings)",
    "(In substitution mode all is sent to stdout.)",
    "or ranfel -nTruncation -Mignore_file source_file",
    "  -in this mode all is sent to stdout, identifiers are truncated.",
};

int ranfel_main(int argc, char**) {
  if (argc < 2) {
    for (const char* line : usage_text) std::printf("%s\n", line);
    return 1;
  }
  return 0;
}

}  // namespace ranfel
