// What a run does when it is told to stop (SIGINT, SIGTERM or SIGHUP): it
// removes every file it is writing and ends by the same signal, as if it
// had not caught it, so that a calling shell or script sees the
// interruption. A report already renamed into place stays.
#pragma once

#include <string>

namespace neocand {

// Blocks the three signals in this thread and in every thread started
// after it, and starts the thread that waits for them. Called first, before
// any other thread starts.
void handle_interrupts();

// The run is writing `path`: an interruption removes it.
void track_file(const std::string& path);

// Removes a tracked file and forgets it.
void remove_tracked(const std::string& path);

// An empty directory of the run's, removed on an interruption after the
// tracked files (which may lie in it).
void track_directory(const std::string& path);
void remove_tracked_directory(const std::string& path);

// Forgets `path` without removing it.
void untrack_file(const std::string& path);

// Renames the tracked `from` to `to`, which is then the run's result and
// is not removed; an interruption comes either before or after. Returns 0
// or the errno of the failure.
int rename_tracked(const std::string& from, const std::string& to);

}  // namespace neocand
