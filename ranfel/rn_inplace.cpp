// The edit in place.  A changed source's new content goes to a file made
// beside it (so the rename stays in one directory), with the source's owner,
// group and mode, its writing to the disk begun at once and waited for in
// batches; a second link to the old content is made there for -b.  Any
// failure up to then removes all that was made and no source changes.  Then each is renamed over its source and the
// directories are flushed.  A source that is a symbolic link is edited at
// its target; one with several hard links, or one that is no regular file
// (a pipe, a device), is refused when it would change.
#include "rn_inplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rn_diff.h"

namespace ranfel {

namespace {

// "ranfel: NAME: what (the system's reason); no file changed", and the
// run stops.
[[noreturn]] void refuse(Ranfel& r, const std::string& name, const std::string& what, int error) {
  std::string message = "ranfel: " + name + ": " + what;
  if (error) message += std::string(" (") + std::strerror(error) + ")";
  message += "; no file changed";
  fatal(r, message.c_str());
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new contents written so far, on the disk.  They are flushed
// together, a batch at a time, so that one commit of the file system
// serves many.
void sync_written(Ranfel& r) {
  Edit_run& e = r.edit;
  for (Edit_run::Written& w : e.written) {
    if (w.fd < 0) continue;
    int fd = w.fd;
    w.fd = -1;
    if (!r.host->sync_close(fd)) refuse(r, w.name, "cannot write its new content", errno);
  }
  e.unsynced = 0;
}

// The new content of the current source into a file beside its target.
// Its entry among the written ones is made first, so that a file made is
// always known to be removed if the run stops.
void write_beside(Ranfel& r) {
  Edit_run& e = r.edit;
  Host& h = *r.host;
  e.written.emplace_back();
  Edit_run::Written& w = e.written.back();
  w.name = e.name;
  if (!h.resolve(w.name, &w.target)) refuse(r, w.name, "cannot follow its link", errno);
  w.fd = h.create_beside(w.target, &w.temp);
  if (w.fd < 0) refuse(r, w.name, "cannot write its new content", errno);
  if (!h.write_all(w.fd, e.new_text.data(), e.new_text.size()) || !h.copy_mode(w.fd, e.info))
    refuse(r, w.name, "cannot write its new content", errno);
  h.start_sync(w.fd);
  if (r.backup_suffix) {
    // a name of its own, then the old content linked in its place
    int bfd = h.create_beside(w.target, &w.backup_temp);
    if (bfd < 0) refuse(r, w.name, "cannot keep its old content", errno);
    h.close(bfd);
    if (!h.remove(w.backup_temp) || !h.link(w.target, w.backup_temp))
      refuse(r, w.name, "cannot keep its old content", errno);
  }
  if (++e.unsynced > Edit_run::max_unsynced) sync_written(r);
}

// A rename failed after `done` of the new contents were in place: which
// sources changed and which did not.
[[noreturn]] void stop_halfway(Ranfel& r, std::size_t done, int error) {
  Edit_run& e = r.edit;
  std::string message = "ranfel: " + e.written[done].name + ": cannot rename its new content over it (" +
                        std::strerror(error) + ")\nranfel: changed:";
  for (std::size_t i = 0; i < done; ++i) message += " " + e.written[i].name;
  message += "\nranfel: not changed:";
  for (std::size_t i = done; i < e.written.size(); ++i) message += " " + e.written[i].name;
  e.written.erase(e.written.begin(), e.written.begin() + static_cast<std::ptrdiff_t>(done));
  fatal(r, message.c_str());
}

}  // namespace

// Written from a fixed buffer: the files are changed by now, and a run that
// could not allocate here would report a failure that did not happen.
void summarise_edits(Ranfel& r) {
  const Edit_run& e = r.edit;
  char line[160];
  int n = std::snprintf(line, sizeof line, "ranfel: %lld %s %s in %d of %d %s\n", e.names_changed,
                        e.names_changed == 1 ? "name" : "names", r.Mode == 4 ? "cut" : "replaced",
                        e.files_changed, e.files, e.files == 1 ? "file" : "files");
  err_write(r.out, *r.host, line, static_cast<std::size_t>(n));
}

bool begin_source(Ranfel& r, int handle, const char* name) {
  Edit_run& e = r.edit;
  if (!r.host->info(handle, &e.info)) e.info = File_info{};
  for (const auto& id : e.seen)
    if (e.info.ino != 0 && id.first == e.info.dev && id.second == e.info.ino) return false;
  e.seen.emplace_back(e.info.dev, e.info.ino);
  e.name = name;
  e.new_text.clear();
  e.old_text.clear();
  e.changes.clear();
  e.count = 0;
  e.capturing = true;
  r.out.capture = &e.new_text;
  ++e.files;
  return true;
}

void note_change(Ranfel& r, long long old_at, long long old_len, long long new_len) {
  Edit_run& e = r.edit;
  ++e.count;
  if (r.dry_run)
    e.changes.push_back({old_at, old_len, static_cast<long long>(e.new_text.size() + r.out.len), new_len});
}

void finish_source(Ranfel& r) {
  Edit_run& e = r.edit;
  out_flush(r);
  r.out.capture = nullptr;
  e.capturing = false;
  if (e.count == 0) return;  // unchanged: not touched
  e.names_changed += e.count;
  ++e.files_changed;
  if (!e.info.regular) refuse(r, e.name, "is not a regular file", 0);
  if (e.info.nlink > 1)
    refuse(r, e.name,
           "has " + std::to_string(e.info.nlink) + " hard links, which renaming over it would split", 0);
  if (r.dry_run) {
    unified_diff(e.diff, e.name, e.old_text, e.new_text, e.changes);
    return;
  }
  write_beside(r);
}

void commit_edits(Ranfel& r) {
  Edit_run& e = r.edit;
  Host& h = *r.host;
  if (r.dry_run) {
    out_write(r, e.diff.data(), e.diff.size());
    out_flush(r);
  }
  sync_written(r);
  // every name the renames need is made before the first of them
  std::vector<std::string> backups, dirs;
  for (const Edit_run::Written& w : e.written) {
    backups.push_back(r.backup_suffix ? w.target + r.backup_suffix : std::string());
    std::string dir = directory_of(w.target);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (std::size_t i = 0; i < e.written.size(); ++i) {
    Edit_run::Written& w = e.written[i];
    if (!w.backup_temp.empty()) {
      if (!h.rename(w.backup_temp, backups[i])) stop_halfway(r, i, errno);
      w.backup_temp.clear();
    }
    if (!h.rename(w.temp, w.target)) stop_halfway(r, i, errno);
    w.temp.clear();
  }
  e.written.clear();
  for (const std::string& dir : dirs) h.sync_dir(dir);
}

// A file made beside a source is removed; one that cannot be is named on
// the standard error stream, so that it is not left unknown.  It allocates
// nothing.
static void remove_made(Ranfel& r, const std::string& path) noexcept {
  if (path.empty() || r.host->remove(path) || errno == ENOENT) return;
  const char* reason = std::strerror(errno);
  err_write(r.out, *r.host, "ranfel: ", 8);
  err_write(r.out, *r.host, path.data(), path.size());
  err_write(r.out, *r.host, ": cannot be removed (", 21);
  err_write(r.out, *r.host, reason, std::strlen(reason));
  err_write(r.out, *r.host, ")\n", 2);
}

void discard_edits(Ranfel& r) noexcept {
  if (r.out.capture) {  // the new content held for the current source is dropped
    r.out.capture = nullptr;
    r.out.len = 0;
  }
  for (const Edit_run::Written& w : r.edit.written) {
    if (w.fd >= 0) r.host->close(w.fd);
    remove_made(r, w.temp);
    remove_made(r, w.backup_temp);
  }
  r.edit.written.clear();
}

}  // namespace ranfel
