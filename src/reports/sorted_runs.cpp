#include "sorted_runs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>
#include <string_view>

#include "line_writer.h"
#include "run_parallel.h"

namespace neocand {

namespace {

constexpr std::size_t read_bytes = std::size_t{1} << 20;
constexpr std::size_t write_bytes = std::size_t{4} << 20;

// Reads one run line by line through a buffer of its own.
class run_reader {
 public:
  run_reader(int fd, const sorted_run& run)
      : fd_(fd), pos_(run.offset), end_(run.offset + run.bytes) {}

  // The next line, without its line feed; false at the end of the run or on
  // a read error (then error() is set). The line stays valid until the
  // next call.
  bool next(std::string_view& line) {
    for (;;) {
      const char* start = buffer_.data() + at_;
      const void* lf = std::memchr(start, '\n', have_ - at_);
      if (lf != nullptr) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        line = std::string_view(start, n);
        at_ += n + 1;
        return true;
      }
      if (pos_ == end_) {
        // A run always ends with a line feed; bytes after it would be a
        // damaged file.
        if (have_ > at_) error_ = EIO;
        return false;
      }
      if (!fill()) return false;
    }
  }
  int error() const { return error_; }

 private:
  bool fill() {
    // What is left moves to the front; a line longer than the buffer
    // makes it grow.
    std::size_t left = have_ - at_;
    if (left > 0) std::memmove(buffer_.data(), buffer_.data() + at_, left);
    at_ = 0;
    have_ = left;
    if (buffer_.size() < left + read_bytes) buffer_.resize(std::max(left * 2, read_bytes));
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - have_, end_ - pos_));
    for (;;) {
      ssize_t got = ::pread(fd_, buffer_.data() + have_, want, static_cast<off_t>(pos_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error_ = got < 0 ? errno : EIO;
        return false;
      }
      have_ += static_cast<std::size_t>(got);
      pos_ += static_cast<std::uint64_t>(got);
      return true;
    }
  }

  int fd_;
  std::uint64_t pos_;
  std::uint64_t end_;
  std::string buffer_;
  std::size_t have_ = 0;
  std::size_t at_ = 0;
  int error_ = 0;
};

}  // namespace

merge_result merge_runs(int in, const std::vector<sorted_run>& runs, int out,
                        std::uint64_t out_offset) {
  merge_result result;
  std::vector<std::unique_ptr<run_reader>> readers;
  std::vector<std::string_view> heads(runs.size());
  for (const sorted_run& r : runs) readers.push_back(std::make_unique<run_reader>(in, r));
  // The smallest head line on top.
  auto later = [&heads](std::size_t a, std::size_t b) { return heads[b] < heads[a]; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
  auto advance = [&](std::size_t k) {
    if (readers[k]->next(heads[k])) {
      queue.push(k);
    } else if (readers[k]->error() != 0 && result.error == 0) {
      result = merge_result{readers[k]->error(), true};
    }
  };
  for (std::size_t k = 0; k < readers.size(); ++k) advance(k);
  std::unique_ptr<char[]> buffer(new char[write_bytes]);
  std::size_t used = 0;
  std::uint64_t at = out_offset;
  auto flush = [&](const char* data, std::size_t size) {
    if (result.error != 0) return;
    int error = write_at(out, at, data, size);
    if (error != 0) result = merge_result{error, false};
    at += size;
  };
  while (!queue.empty() && result.error == 0) {
    std::size_t k = queue.top();
    queue.pop();
    buffer_line(buffer.get(), write_bytes, used, heads[k], flush);
    advance(k);
  }
  flush(buffer.get(), used);
  return result;
}

namespace {

constexpr std::size_t samples_per_run = 64;

// Reading single lines of a run at any offset, for the samples and the
// binary searches; false on a read error (`error` is then set).
class line_probe {
 public:
  line_probe(int fd, const sorted_run& run) : fd_(fd), end_(run.offset + run.bytes) {}

  // The line that starts at `at`, which is the start of a line.
  bool line_at(std::uint64_t at, std::string& line) {
    line.clear();
    while (at < end_) {
      if (!read(at)) return false;
      const char* lf = static_cast<const char*>(std::memchr(window_.data(), '\n', got_));
      if (lf != nullptr) {
        line.append(window_.data(), static_cast<std::size_t>(lf - window_.data()));
        return true;
      }
      line.append(window_.data(), got_);
      at += got_;
    }
    return true;
  }
  // Where the first line that starts after `at` starts, or the run's end.
  bool next_start(std::uint64_t at, std::uint64_t& start) {
    while (at < end_) {
      if (!read(at)) return false;
      const char* lf = static_cast<const char*>(std::memchr(window_.data(), '\n', got_));
      if (lf != nullptr) {
        start = at + static_cast<std::uint64_t>(lf - window_.data()) + 1;
        return true;
      }
      at += got_;
    }
    start = end_;
    return true;
  }
  int error() const { return error_; }

 private:
  bool read(std::uint64_t at) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), end_ - at));
    for (;;) {
      ssize_t got = ::pread(fd_, window_.data(), want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error_ = got < 0 ? errno : EIO;
        return false;
      }
      got_ = static_cast<std::size_t>(got);
      return true;
    }
  }

  int fd_;
  std::uint64_t end_;
  std::string window_ = std::string(4096, '\0');
  std::size_t got_ = 0;
  int error_ = 0;
};

// Where the first line of `run` that is not less than `splitter` starts, or
// the run's end: a binary search over the run's bytes, each probe moved on
// to the next line's start.
bool first_not_less(line_probe& probe, const sorted_run& run, std::string_view splitter,
                    std::uint64_t& found) {
  std::string line;
  std::uint64_t lo = run.offset;
  std::uint64_t hi = run.offset + run.bytes;
  if (!probe.line_at(lo, line)) return false;
  if (lo == hi || !(line < splitter)) {
    found = lo;
    return true;
  }
  // Here line(lo) < splitter and hi is the end or a line not less.
  for (;;) {
    std::uint64_t mid = lo + (hi - lo) / 2;
    std::uint64_t start = 0;
    if (!probe.next_start(mid, start)) return false;
    if (start >= hi) break;
    if (!probe.line_at(start, line)) return false;
    if (line < splitter) {
      lo = start;
    } else {
      hi = start;
    }
  }
  // No line starts after the middle: the few lines from lo, one by one.
  for (std::uint64_t at = lo; at < hi;) {
    if (!probe.line_at(at, line)) return false;
    if (!(line < splitter)) {
      found = at;
      return true;
    }
    at += line.size() + 1;
  }
  found = hi;
  return true;
}

}  // namespace

merge_result merge_runs(int in, const std::vector<sorted_run>& runs, int out,
                        std::uint64_t out_offset, unsigned threads, std::uint64_t range_bytes) {
  std::uint64_t total = 0;
  for (const sorted_run& r : runs) total += r.bytes;
  unsigned ranges = static_cast<unsigned>(
      std::min<std::uint64_t>(threads, std::max<std::uint64_t>(1, total / range_bytes)));
  if (ranges <= 1 || runs.empty()) return merge_runs(in, runs, out, out_offset);

  // Splitters: lines sampled evenly from every run, sorted.
  std::vector<std::string> samples;
  std::string line;
  for (const sorted_run& r : runs) {
    line_probe probe(in, r);
    for (std::size_t k = 1; k <= samples_per_run && r.bytes > 0; ++k) {
      std::uint64_t start = 0;
      if (!probe.next_start(r.offset + r.bytes * k / (samples_per_run + 1), start) ||
          (start < r.offset + r.bytes && !probe.line_at(start, line))) {
        return merge_result{probe.error(), true};
      }
      if (start < r.offset + r.bytes) samples.push_back(line);
    }
  }
  std::sort(samples.begin(), samples.end());
  std::vector<std::string> splitters;
  for (unsigned j = 1; j < ranges && !samples.empty(); ++j) {
    const std::string& s = samples[j * samples.size() / ranges];
    if (splitters.empty() || splitters.back() < s) splitters.push_back(s);
  }
  // Each run cut at each splitter.
  std::size_t parts = splitters.size() + 1;
  std::vector<std::vector<std::uint64_t>> cuts(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    line_probe probe(in, runs[r]);
    cuts[r].push_back(runs[r].offset);
    for (const std::string& s : splitters) {
      std::uint64_t at = 0;
      if (!first_not_less(probe, runs[r], s, at)) return merge_result{probe.error(), true};
      cuts[r].push_back(std::max(at, cuts[r].back()));
    }
    cuts[r].push_back(runs[r].offset + runs[r].bytes);
  }
  // Each range's runs and where its lines go.
  std::vector<std::vector<sorted_run>> pieces(parts);
  std::vector<std::uint64_t> starts(parts + 1, out_offset);
  for (std::size_t j = 0; j < parts; ++j) {
    std::uint64_t bytes = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      sorted_run piece{cuts[r][j], cuts[r][j + 1] - cuts[r][j]};
      if (piece.bytes > 0) pieces[j].push_back(piece);
      bytes += piece.bytes;
    }
    starts[j + 1] = starts[j] + bytes;
  }
  std::vector<merge_result> results(parts);
  std::atomic<std::size_t> next{0};
  run_parallel(static_cast<unsigned>(std::min<std::size_t>(threads, parts)), [&](unsigned) {
    for (std::size_t j = next++; j < parts; j = next++) {
      results[j] = merge_runs(in, pieces[j], out, starts[j]);
    }
  });
  for (const merge_result& r : results) {
    if (r.error != 0) return r;
  }
  return merge_result{};
}

}  // namespace neocand
