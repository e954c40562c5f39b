// The substituter's view of the host, below everything else: input files
// opened and read by handle, the writes of standard output and error, and
// the heap of its tables.  Posix_host is the real one; tests and fuzz
// targets derive from it or replace it (failing reads, files in memory, a
// heap that runs out).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace ranfel {

struct Host {
  virtual ~Host() = default;

  // A handle open for reading on the named file, or -1 when it cannot be
  // opened; a directory is no file.
  virtual int open_read(const char* name) = 0;
  // Up to n bytes of the file: their count, 0 at its end, -1 when the read
  // fails.
  virtual ssize_t read(int handle, void* buf, std::size_t n) = 0;
  virtual void close(int handle) = 0;

  // Writes all n bytes to the output descriptor fd (1 standard output, 2
  // the standard error stream, or one a test set); false when that fails.
  virtual bool write_all(int fd, const char* text, std::size_t n) = 0;

  // Memory that std::free releases, or null when none is left.
  virtual void* alloc(std::size_t n);
};

// Room kept back from the start of the program for the end of a run whose
// memory runs out. When an allocation fails (Host::alloc, or operator new,
// which then throws std::bad_alloc), the room goes back to the heap first,
// so that reporting the failure, an exception included, finds the little
// memory it needs. False when even that room cannot be had.
bool keep_memory_reserve();
// Gives the room back to the heap; nothing when it was given back before.
void release_memory_reserve();

struct Posix_host : Host {
  int open_read(const char* name) override;
  ssize_t read(int handle, void* buf, std::size_t n) override;
  void close(int handle) override;
  bool write_all(int fd, const char* text, std::size_t n) override;
};

// The real host, shared by every run (it holds no state).
Host& posix_host();

}  // namespace ranfel
