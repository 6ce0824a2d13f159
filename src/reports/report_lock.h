// One run at a time per text.
//
// A run holds an exclusive lock (flock) on the temporary list, TEXT.newtmp,
// a file it made new, from before the dictionaries load until its reports
// are in place. A second run on the same text, through any spelling of
// its path, fails at once. The lock dies with its process: a killed run's
// TEXT.newtmp is a stale leftover, which the next run removes by its name
// (a link, a FIFO or anything else standing there is removed as a name
// too, never followed or opened for writing).
#pragma once

#include <memory>
#include <string>

#include "files.h"

namespace neocand {

class report_lock {
 public:
  // Takes the lock of `text` on `name`. Ends the run with "can not create
  // file NAME" and the reason (another run holds it; a directory stands
  // there; the name cannot be made) when it cannot be had.
  report_lock(const std::string& name, const std::string& text);

  // The locked file, open for reading and writing: the temporary list.
  // Removed when the lock dies, unless its name was forgotten.
  new_file& file() { return *file_; }

 private:
  std::unique_ptr<new_file> file_;
};

}  // namespace neocand
