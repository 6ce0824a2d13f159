// Large files this run is done with, freed off its critical path.
//
// When the last reference to a large file goes, the system frees its
// blocks there and then, and that stalls every other change to the file
// system meanwhile (measured: 0.5 s for 1.3 GB of reports on disk). The old
// reports that the new ones replace, and the runs of a report sorted in
// runs, are kept open until the run is done with them, and then handed to
// a short-lived process of their own that holds the last reference: it
// ends, and the blocks are freed, while the run goes on or after it has
// ended. Where no such process can be started, they are closed here.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace neocand {

class late_release {
 public:
  late_release() = default;
  ~late_release() { release(); }
  late_release(const late_release&) = delete;
  late_release& operator=(const late_release&) = delete;

  // Takes the open descriptor `fd`: it is closed by release().
  void keep(int fd);

  // Starts dropping from memory, on a thread of its own, the cached pages
  // of the large regular files at `names`, which the run is about to
  // replace: writing the new ones while the old ones fill the page cache
  // makes the system reclaim memory while the run waits, wherever that
  // cache is bounded (a container's memory limit; measured on a machine
  // whose cache holds 3 GB: the writing of the 1.5 GB of reports of the
  // benchmark corpus took 0.4 s beside no old ones, 1.3 s beside them, and
  // 0.4 s again once their pages were dropped). A file with pages not yet
  // on disk is left alone: dropping them would write them there first,
  // just before the file goes. Where no thread can start, nothing is
  // dropped.
  void drop_cached_pages(std::vector<std::string> names);

  // Closes every descriptor kept, the large files' in a process of their
  // own.
  void release();

 private:
  std::vector<int> small_;
  std::vector<int> large_;
  std::thread dropping_;
};

}  // namespace neocand
