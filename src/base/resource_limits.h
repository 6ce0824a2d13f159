// The limits a run is started under: by a shell's ulimit, a batch system
// or a container.
#pragma once

#include <cstddef>

namespace neocand {

// The address space the process may take (ulimit -v, ulimit -d), or 0 when
// it is not limited.
std::size_t address_space_limit();

// The address space the process takes now (its virtual size), or 0 when
// the system does not say.
std::size_t address_space_in_use();

// The number of files the process may hold open (ulimit -n), or 0 when it
// is not limited.
std::size_t open_files_limit();

// The memory a run may hold for what grows with its text (the lines of
// the reports, before they go to disk in sorted runs): a fifth of the
// physical memory, and at most a quarter of the address-space limit.
std::size_t memory_budget();

// The longest line a run reads: a line is held whole, and its reports'
// lines hold it too. A longer one ends the run for lack of memory before
// it is read, rather than leave the system to kill it.
std::size_t longest_line_read();

// Fits the memory allocator to the address-space limit, if there is one.
// Called first, before any other thread starts: every thread would
// otherwise get a malloc arena of its own, each reserving 64 MiB of address
// space, so that 15 threads would need a gigabyte of it before using any
// (measured: the 2.3 MB benchmark run, 40 MB of memory, failed under
// ulimit -v 1000000). Under a limit, a few arenas are shared by all.
void fit_to_limits();

}  // namespace neocand
