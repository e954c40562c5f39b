// The pages of a large site written on several threads where the machine
// lets files be written side by side and has the processors: the file
// pages in runs of files of about the same size, and the names' pages in
// runs of groups beside them. Every page is the same as one thread makes
// it, and so is the list of the pages made. A names' page links to the
// part of a file page that holds a line: known before that page is written
// where the page surely has one part; the other file pages are written
// first, and the names' threads wait for them where they need them. Where
// anything fails, all is written again on one thread, which tells the
// first failure in the order of the pages.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <exception>

#include "site_parts.h"

namespace branok {
namespace site {

namespace {

// Runs smaller than this are written on one thread: starting threads would
// cost more than they save.
constexpr size_t alongside_min_bytes = 4u << 20;
constexpr size_t lane_stack = 1u << 20;
// Threads at most for the file pages, and for the names' pages.
constexpr int file_lanes_max = 3;
constexpr int name_lanes_max = 2;

// One thread's share of the pages and what became of it.
struct Lane {
  Lane(Machine& m, const SiteModel& model, const std::string& dir) : w(m, model, dir, &failed) {}
  std::string failed;
  Writer w;
  std::vector<size_t> order;  // its files, in the order it writes them
  int first_group = 0, end_group = 0;  // its groups of names, if any
  std::vector<std::vector<std::string>>* file_made = nullptr;
  std::exception_ptr error;
  pthread_t thread{};
  bool started = false;
};

// What a file weighs in the writing of its page.
size_t weight(const Writer& w, size_t i) {
  return w.model.files[i].text.size() + 40 * (w.files[i].end_ref - w.files[i].first_ref) + 512;
}

// The lane's files, each page told to the others once it is written, and
// the pages each file made kept by file; the others are told when the lane
// ends, also by an exception.
void write_files(Writer& w, const std::vector<size_t>& order, std::vector<std::vector<std::string>>& made) {
  struct Ended {
    Progress& p;
    ~Ended() {
      std::lock_guard<std::mutex> lock(p.mu);
      p.file_writers--;
      p.cv.notify_all();
    }
  } ended{*w.progress};
  for (size_t i : order) {
    if (!w.going()) break;
    size_t before = w.made.size();
    bool written = w.write_file(static_cast<int>(i));
    made[i].assign(w.made.begin() + static_cast<std::ptrdiff_t>(before), w.made.end());
    w.made.resize(before);
    if (written) w.file_written(static_cast<int>(i));
  }
}

void run_lane(Lane& lane) {
  try {
    if (lane.file_made) write_files(lane.w, lane.order, *lane.file_made);
    else lane.w.write_names(lane.first_group, lane.end_group);
  } catch (...) {
    lane.error = std::current_exception();
    lane.w.progress->stop.store(true);
  }
  if (!lane.w.ok) lane.w.progress->stop.store(true);
}

void* lane_main(void* arg) {
  run_lane(*static_cast<Lane*>(arg));
  return nullptr;
}

void start(Lane& lane) { lane.started = start_site_thread(&lane.thread, lane_main, &lane, lane_stack); }

// A writer for another thread: the plan of the pages it needs (the index
// of the references by file only for file pages), and the directories made
// so far.
void copy_plan(Writer& to, const Writer& from, bool file_pages) {
  to.refs = from.refs;
  if (file_pages) to.by_file = from.by_file;
  to.files = from.files;
  to.places = from.places;
  to.name_pages = from.name_pages;
  to.first_page_of_group = from.first_page_of_group;
  to.made_dirs = from.made_dirs;
  to.progress = from.progress;
}

// The files of first .. end, those whose page may have more than one part
// first.
std::vector<size_t> file_order(const std::vector<signed char>& one_part, size_t first, size_t end) {
  std::vector<size_t> order;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = first; i < end; ++i)
      if ((one_part[i] == 1) == (pass == 1)) order.push_back(i);
  return order;
}

// Where runs of items of about the same weight end: ends[k] is the end of
// run k, the last one count.
std::vector<size_t> runs_of(const std::vector<size_t>& weights, int runs) {
  size_t total = 0;
  for (size_t w : weights) total += w;
  std::vector<size_t> ends;
  size_t at = 0, sum = 0;
  for (int k = 1; k < runs; ++k) {
    size_t target = total / static_cast<size_t>(runs) * static_cast<size_t>(k);
    while (at < weights.size() && sum + weights[at] / 2 < target) sum += weights[at++];
    ends.push_back(at);
  }
  ends.push_back(weights.size());
  return ends;
}

}  // namespace

void Writer::file_written(int file) {
  std::lock_guard<std::mutex> lock(progress->mu);
  progress->written[static_cast<size_t>(file)] = 1;
  progress->cv.notify_all();
}

int Writer::part_of_line_alongside(int file, int line) {
  size_t i = static_cast<size_t>(file);
  if (one_part[i] == 1) return 1;
  if (one_part[i] == 0) {  // told once it is written
    std::unique_lock<std::mutex> lock(progress->mu);
    progress->cv.wait(lock, [&] { return progress->written[i] || progress->file_writers == 0; });
    if (!progress->written[i]) return 1;  // a writer failed: all is written again
    files[i].part_first = *progress->part_first[i];
    one_part[i] = 2;
  }
  return part_of_line(file, line);
}

bool Writer::write_pages_alongside() {
  if (!ok || files.size() < 2 || !m.files_alongside()) return false;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::vector<size_t> file_weights(files.size());
  size_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) total += file_weights[i] = weight(*this, i);
  if (total < alongside_min_bytes || cores < 2) return false;
  int file_lanes = static_cast<int>(std::min<long>(file_lanes_max, std::max<long>(1, cores - name_lanes_max)));
  int name_lanes = static_cast<int>(std::min<long>(name_lanes_max, std::max<long>(1, cores - file_lanes)));

  Progress shared(files.size());
  progress = &shared;
  std::vector<signed char> one_part(files.size());
  for (size_t i = 0; i < files.size(); ++i) one_part[i] = file_page_most(static_cast<int>(i)) <= page_fill ? 1 : 0;
  std::vector<size_t> file_ends = runs_of(file_weights, file_lanes);
  std::vector<size_t> group_weights(name_groups);
  for (int g = 0; g < name_groups; ++g)
    for (int n : group_names[static_cast<size_t>(g)])
      group_weights[static_cast<size_t>(g)] += 64 + name_first[static_cast<size_t>(n) + 1] - name_first[static_cast<size_t>(n)];
  std::vector<size_t> group_ends = runs_of(group_weights, name_lanes);
  std::vector<std::vector<std::string>> file_made(files.size());
  size_t made_before = made.size();

  // Lane 0 is this writer's own: its files are written on this thread.
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int k = 1; k < file_lanes; ++k) {
    lanes.push_back(std::make_unique<Lane>(m, model, dir));
    Lane& lane = *lanes.back();
    copy_plan(lane.w, *this, true);
    lane.order = file_order(one_part, file_ends[static_cast<size_t>(k) - 1], file_ends[static_cast<size_t>(k)]);
    lane.file_made = &file_made;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    size_t k = static_cast<size_t>(std::upper_bound(file_ends.begin(), file_ends.end(), i) - file_ends.begin());
    shared.part_first[i] = k == 0 ? &files[i].part_first : &lanes[k - 1]->w.files[i].part_first;
  }
  size_t first_name_lane = lanes.size();
  for (int k = 0; k < name_lanes; ++k) {
    lanes.push_back(std::make_unique<Lane>(m, model, dir));
    Lane& lane = *lanes.back();
    copy_plan(lane.w, *this, false);
    lane.w.one_part = one_part;
    lane.w.group_names = group_names;
    lane.w.breaks = breaks;
    if (k + 1 < name_lanes) {
      lane.w.name_first = name_first;
      lane.w.by_name = by_name;
    } else {  // the last takes them, and gives them back after
      lane.w.name_first.swap(name_first);
      lane.w.by_name.swap(by_name);
    }
    lane.first_group = k == 0 ? 0 : static_cast<int>(group_ends[static_cast<size_t>(k) - 1]);
    lane.end_group = static_cast<int>(group_ends[static_cast<size_t>(k)]);
  }
  shared.file_writers = file_lanes;

  for (auto& lane : lanes) start(*lane);
  std::exception_ptr error;
  try {
    write_files(*this, file_order(one_part, 0, file_ends[0]), file_made);
  } catch (...) {
    error = std::current_exception();
    shared.stop.store(true);
  }
  if (!ok) shared.stop.store(true);
  // A lane no thread would take is written here, after this one's files.
  for (auto& lane : lanes)
    if (!lane->started) run_lane(*lane);
  for (auto& lane : lanes)
    if (lane->started) pthread_join(lane->thread, nullptr);
  progress = nullptr;
  name_first.swap(lanes.back()->w.name_first);
  by_name.swap(lanes.back()->w.by_name);
  bool all_ok = ok;
  for (auto& lane : lanes) {
    if (!error) error = lane->error;
    all_ok = all_ok && lane->w.ok;
    made_dirs.insert(lane->w.made_dirs.begin(), lane->w.made_dirs.end());
  }
  if (error) std::rethrow_exception(error);
  if (!all_ok) {  // written again on one thread
    made.resize(made_before);
    ok = true;
    return false;
  }
  for (std::vector<std::string>& pages : file_made)
    for (std::string& page : pages) made.push_back(std::move(page));
  for (size_t k = first_name_lane; k < lanes.size(); ++k)
    made.insert(made.end(), lanes[k]->w.made.begin(), lanes[k]->w.made.end());
  return true;
}

}  // namespace site

bool start_site_thread(pthread_t* thread, void* (*run)(void*), void* arg, size_t stack) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // the new thread takes this mask
  bool started = pthread_attr_setstacksize(&attr, stack) == 0 && pthread_create(thread, &attr, run, arg) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace branok
