#include "sorted_runs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>
#include <string_view>

#include "line_writer.h"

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
    std::string_view line = heads[k];
    if (used + line.size() + 1 > write_bytes) {
      flush(buffer.get(), used);
      used = 0;
    }
    if (line.size() + 1 > write_bytes) {
      flush(line.data(), line.size());
      flush("\n", 1);
    } else {
      std::memcpy(buffer.get() + used, line.data(), line.size());
      used += line.size();
      buffer[used++] = '\n';
    }
    advance(k);
  }
  flush(buffer.get(), used);
  return result;
}

}  // namespace neocand
