/*
 * Sorts the lines of each job's input file into its output file and returns one result per job, in
 * the order of the jobs. sort_files compares the summed input sizes with the memory budget: above
 * it, the jobs go to child processes of the system's sort; otherwise each is loaded, split, sorted
 * and written in memory on a thread of its own. Jobs that run out of memory there are sorted again
 * by the system's sort. The in-memory path works on views into the loaded text, so that text must
 * outlive the writing of the lines.
 */
#include "sorter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "line_sort.h"

extern char** environ;

namespace neocand {

namespace {

// The caller's environment with LC_ALL=C in place of any LC_ALL, so that
// the order is the same whatever the user's locale.
std::vector<std::string> c_locale_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

// Returns the child's pid without waiting for it, or -1 when it could not be started. out_fd must
// not be standard output itself: the child duplicates it onto standard output and then closes the
// original, which would leave it with none.
pid_t start_sort(const sort_job& job, int out_fd, const std::vector<std::string>& env) {
  // "--" keeps a path that starts with '-' from being read as an option.
  std::string program = "sort";
  std::string end_of_options = "--";
  std::string input = job.input;
  char* argv[] = {program.data(), end_of_options.data(), input.data(), nullptr};
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  // The pointers refer to the strings of env_copy, which must not change from here until the
  // spawn. The null pointer pushed after them ends the list.
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  if (posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_addclose(&actions, out_fd) == 0) {
    if (posix_spawnp(&pid, "sort", &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Only a normal exit with status 0 counts as success; a child ended by a signal fails. A wait
// interrupted by a signal is taken up again.
bool wait_ok(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts every child before waiting for the first, so the sorts run side by side. A job whose
// child never started keeps pid -1 and the result set at that point.
std::vector<sort_result> sort_with_system_sort(const std::vector<sort_job>& jobs) {
  std::vector<std::string> env = c_locale_environment();
  std::vector<sort_result> results(jobs.size(), sort_result::ok);
  std::vector<pid_t> pids(jobs.size(), -1);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    int fd = ::open(jobs[k].output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0 && fd <= STDERR_FILENO) {
      // Standard output was closed; keep the redirection clear of 0-2.
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      // If the duplication failed, fd is now -1 and the check below reports it.
      fd = moved;
    }
    if (fd < 0) {
      results[k] = sort_result::cannot_create_output;
      continue;
    }
    pids[k] = start_sort(jobs[k], fd, env);
    ::close(fd);
    if (pids[k] < 0) results[k] = sort_result::failed;
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (pids[k] >= 0 && !wait_ok(pids[k])) results[k] = sort_result::failed;
  }
  return results;
}

struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads exactly size bytes, since one read may return fewer. An end of file before that, as when
// the file has shrunk meanwhile, is a failure.
bool read_all(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The bytes of a file: mapped when it can be, read otherwise.
class file_bytes {
 public:
  file_bytes() = default;
  ~file_bytes() {
    if (mapped_ != nullptr) ::munmap(mapped_, size_);
  }
  // A copy would unmap the same pages twice.
  file_bytes(const file_bytes&) = delete;
  file_bytes& operator=(const file_bytes&) = delete;

  bool load(int fd, std::size_t size) {
    size_ = size;
    // mmap refuses a length of zero, so an empty file is handled here and view() gives an empty
    // view.
    if (size == 0) return true;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      mapped_ = p;
      return true;
    }
    copy_.reset(new char[size]);
    return read_all(fd, copy_.get(), size);
  }
  std::string_view view() const {
    const char* data = mapped_ != nullptr ? static_cast<const char*>(mapped_) : copy_.get();
    return size_ == 0 ? std::string_view() : std::string_view(data, size_);
  }

 private:
  void* mapped_ = nullptr;
  std::unique_ptr<char[]> copy_;
  std::size_t size_ = 0;
};

// Writes the lines, each with its line feed, the last one included: each
// thread a contiguous share, at its own offset.
bool write_lines(int fd, const std::vector<std::string_view>& lines, unsigned threads) {
  std::size_t n = lines.size();
  // Few lines are not worth several threads.
  if (n < 100000) threads = 1;
  std::vector<std::size_t> first(threads + 1);
  std::vector<off_t> offset(threads + 1, 0);
  // Share t is the lines from first[t] up to first[t + 1]. With 100000 lines and 3 threads the
  // bounds are 0, 33333, 66666 and 100000, so no line is lost or written twice.
  for (unsigned t = 0; t <= threads; ++t) first[t] = t * n / threads;
  for (unsigned t = 0; t < threads; ++t) {
    off_t bytes = 0;
    for (std::size_t k = first[t]; k < first[t + 1]; ++k) bytes += lines[k].size() + 1;
    offset[t + 1] = offset[t] + bytes;
  }
  std::atomic<bool> ok{true};
  run_parallel(threads, [&](unsigned t) {
    constexpr std::size_t chunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[chunk]);
    if (!buffer) {
      ok = false;
      return;
    }
    off_t at = offset[t];
    std::size_t used = 0;
    auto flush = [&](const char* data, std::size_t size) {
      while (size > 0 && ok) {
        // pwrite may write only a part, so the loop goes on with the rest. It takes its own
        // offset, which lets the threads share one descriptor without moving a common file
        // position.
        ssize_t put = ::pwrite(fd, data, size, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          ok = false;
          return;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
        at += put;
      }
    };
    for (std::size_t k = first[t]; k < first[t + 1] && ok; ++k) {
      std::string_view line = lines[k];
      if (used + line.size() + 1 > chunk) {
        flush(buffer.get(), used);
        used = 0;
      }
      // A line too long for the buffer is written directly. The test above has already flushed
      // what was held, so the order stays.
      if (line.size() + 1 > chunk) {
        flush(line.data(), line.size());
        flush("\n", 1);
        continue;
      }
      std::memcpy(buffer.get() + used, line.data(), line.size());
      used += line.size();
      buffer[used++] = '\n';
    }
    flush(buffer.get(), used);
  });
  return ok;
}

sort_result sort_in_memory(const sort_job& job, unsigned threads) {
  fd_closer out{::open(job.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  // The output is opened before the input, so a job with both at fault reports the output.
  if (out.fd < 0) return sort_result::cannot_create_output;
  fd_closer in{::open(job.input.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return sort_result::failed;
  file_bytes text;
  if (!text.load(in.fd, static_cast<std::size_t>(st.st_size))) return sort_result::failed;

  std::vector<std::string_view> lines = split_lines(text.view(), threads);
  sort_lines(lines, threads);
  if (!write_lines(out.fd, lines, threads)) return sort_result::write_failed;
  int fd = out.fd;
  // Given up before the explicit close, so that the destructor doesn't close it again. The close
  // is made here because it can report a write error that the destructor would drop.
  out.fd = -1;
  if (::close(fd) != 0) return sort_result::write_failed;
  return sort_result::ok;
}

sort_result sort_in_memory_guarded(const sort_job& job, unsigned threads) {
  try {
    return sort_in_memory(job, threads);
  } catch (const std::bad_alloc&) {
    return sort_result::out_of_memory;
  } catch (const std::length_error&) {
    // A container asked for more than its maximum size; treated as lack of memory, so that
    // sort_files tries the system's sort.
    return sort_result::out_of_memory;
  } catch (...) {
    // Nothing may leave a sorting thread.
    return sort_result::failed;
  }
}

std::size_t file_size(const std::string& path) {
  struct stat st {};
  // A file that can't be examined counts as 0 bytes here; its error shows when the job itself
  // opens it.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace

std::size_t default_sort_budget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::size_t{1} << 30;
  // A quarter of physical memory: 4194304 pages of 4096 bytes give 4 GiB. Dividing first keeps the
  // product small.
  return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
}

std::vector<sort_result> sort_files(const std::vector<sort_job>& jobs, std::size_t memory_budget,
                                    unsigned threads) {
  std::size_t total = 0;
  for (const sort_job& job : jobs) total += file_size(job.input);
  if (total > memory_budget) return sort_with_system_sort(jobs);

  // The jobs are independent: each on its own thread.
  std::vector<sort_result> results(jobs.size(), sort_result::ok);
  std::vector<std::thread> running;
  // With the room reserved, adding a thread can't reallocate the vector while others run.
  running.reserve(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    try {
      // k is captured by value because the loop changes it; each thread writes only its own
      // element of results, so no lock is needed.
      running.emplace_back([&, k] { results[k] = sort_in_memory_guarded(jobs[k], threads); });
    } catch (const std::system_error&) {
      // No thread could be started, so this job is sorted on the calling thread.
      results[k] = sort_in_memory_guarded(jobs[k], threads);
    }
  }
  for (std::thread& t : running) t.join();
  // What did not fit in memory after all goes to the system's sort.
  std::vector<sort_job> retry;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (results[k] == sort_result::out_of_memory) retry.push_back(jobs[k]);
  }
  if (!retry.empty()) {
    std::vector<sort_result> retried = sort_with_system_sort(retry);
    for (std::size_t k = 0, r = 0; k < jobs.size(); ++k) {
      // retry was filled in the order of the jobs, so r walks its results in step: if jobs 1 and 3
      // ran out of memory, they take retried[0] and retried[1].
      if (results[k] == sort_result::out_of_memory) results[k] = retried[r++];
    }
  }
  return results;
}

}  // namespace neocand
