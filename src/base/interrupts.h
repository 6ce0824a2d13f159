// What a run does when it is told to stop, and the files it must remove
// then.
//
// SIGINT, SIGTERM and SIGHUP stop the run: every file it was writing is
// removed, and it ends by the same signal, as if it had not caught it, so
// that a calling shell or script sees the interruption. A report already
// renamed into place stays. A signal that the run inherited as ignored (a
// run under nohup, or in the background of a script) stays ignored.
//
// SIGPIPE and SIGXFSZ never end the run: a write that meets a closed pipe
// or the file-size limit fails with EPIPE or EFBIG, and the run says so as
// for any other failed write.
#pragma once

#include <functional>
#include <string>

namespace neocand {

// Sets the signals up and starts the thread that waits for the three that
// stop a run. Called first, before any other thread starts. Where no
// thread can be started for them, they stay pending until the run looks
// for them (check_interrupts).
void handle_interrupts();

// Takes a pending interrupt, where no thread waits for them. Called at
// points where the run may stop; costs one system call then, nothing
// otherwise.
void check_interrupts();

// What an interrupt does first, once nothing more is put in place and
// before the files being written are removed: `fn` runs on the thread that
// takes the interrupt, and the run ends by the signal when it returns
// (the corpus record commits there the texts it holds complete). An empty
// `fn` sets none. What it throws is ignored.
void on_interrupt(std::function<void()> fn);

// Makes `path` a new file for reading and writing, refusing whatever
// already stands at that name (a file, a link, a FIFO), and registers it
// in the same step: an interrupt from then on removes it. Returns the
// descriptor, or -1 with errno set.
int create_tracked(const std::string& path);

// Removes a registered name (the name only: a link, never its target) and
// forgets it.
void remove_tracked(const std::string& path);

// Forgets a registered name without removing it: it is a result now.
void untrack(const std::string& path);

// While one lives, an interrupt waits: what is done meanwhile (putting the
// reports in place, or putting them back) is done whole.
class interrupts_held {
 public:
  interrupts_held();
  ~interrupts_held();
  interrupts_held(const interrupts_held&) = delete;
  interrupts_held& operator=(const interrupts_held&) = delete;
};

}  // namespace neocand
