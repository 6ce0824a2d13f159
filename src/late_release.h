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

  // Closes every descriptor kept, the large files' in a process of their
  // own.
  void release();

 private:
  std::vector<int> small_;
  std::vector<int> large_;
};

}  // namespace neocand
