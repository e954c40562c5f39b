// With -c -i: each source that the run changes gets its new content in a
// file beside it, and only when every one is written are they renamed over
// their sources; with -c -d the run writes a diff of those changes instead.
#pragma once

#include "rn_state.h"

namespace ranfel {

// A source opened as the scanner's input: its new content is kept from
// now on.  False when the same file was met before in the run (it is done
// once).
bool begin_source(Ranfel& r, int handle, const char* name);
// A token of the current source written otherwise: its place and length in
// the source, and the length of what replaced it.
void note_change(Ranfel& r, long long old_at, long long old_len, long long new_len);
// The current source has ended: when it changed, its new content is written
// beside it (-i) or its diff is made (-d).
void finish_source(Ranfel& r);
// After the last source: the new contents renamed over their sources (with
// -b the old ones kept first), or the diff written to standard output.
void commit_edits(Ranfel& r);
// The summary line on the standard error stream: how many names were
// replaced (or cut) in how many of the sources.
void summarise_edits(Ranfel& r);
// A run that stops: every file written beside a source is removed.
void discard_edits(Ranfel& r) noexcept;

}  // namespace ranfel
