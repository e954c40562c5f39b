// The number of file descriptors this process has open, for tests that
// check a run leaves none behind.
#pragma once

#include <dirent.h>

inline int open_descriptor_count() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n - 1;  // the directory stream itself
}
