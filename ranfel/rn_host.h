// The substituter's view of the host, below everything else: input files
// opened and read by handle, the writes of standard output and error, the
// heap of its tables, and the file operations of an edit in place (new
// content written beside a source, then renamed over it).  Posix_host is
// the real one; tests and fuzz targets derive from it or replace it
// (failing reads, files in memory, a heap that runs out, a full disk).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ranfel {

// What the run needs to know of a file.
struct File_info {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t nlink = 0;
  bool regular = false;
};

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

  // The handle of standard input.
  virtual int stdin_handle() { return 0; }

  // What a handle or a named file (its links followed) is; false when that
  // cannot be learned.  The operations below fail (errno ENOSYS) on a host
  // that has no such files; the real host does them.
  virtual bool info(int handle, File_info* fi);
  virtual bool info_of(const char* name, File_info* fi);

  // The file that a name leads to, its symbolic links followed: the name
  // itself when it is no link.  False (errno set) when that fails.
  virtual bool resolve(const std::string& name, std::string* target);

  // A new file beside `path` (in its directory), made exclusively and
  // readable by its owner alone; its handle and its name, or -1 (errno set).
  virtual int create_beside(const std::string& path, std::string* made);
  // The owner, group and permission bits of `like` given to the open file
  // (the owner and group where the system allows).
  virtual bool copy_mode(int handle, const File_info& like);
  // Starts putting the file's content on the disk, without waiting.
  virtual void start_sync(int handle);
  // The file's content on the disk; then the handle is closed.  False
  // (errno set) when either fails.
  virtual bool sync_close(int handle);
  virtual bool rename(const std::string& from, const std::string& to);
  virtual bool link(const std::string& from, const std::string& to);
  virtual bool remove(const std::string& path);
  // The directory's entries on the disk.
  virtual bool sync_dir(const std::string& dir);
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
  bool info(int handle, File_info* fi) override;
  bool info_of(const char* name, File_info* fi) override;
  bool resolve(const std::string& name, std::string* target) override;
  int create_beside(const std::string& path, std::string* made) override;
  bool copy_mode(int handle, const File_info& like) override;
  void start_sync(int handle) override;
  bool sync_close(int handle) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool link(const std::string& from, const std::string& to) override;
  bool remove(const std::string& path) override;
  bool sync_dir(const std::string& dir) override;
};

// The real host, shared by every run (it holds no state).
Host& posix_host();

}  // namespace ranfel
