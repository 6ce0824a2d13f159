/*
 * Cuts a text into views of its lines and sorts such views in byte order, both on several threads.
 * The lines returned by split_lines point into the text, so the text must outlive them, and
 * sort_lines moves the views and not the bytes. Both hand numbered shares to run_parallel, which
 * returns only after the shares have ended. The shares write to separate places, so the one lock
 * guards a caught exception.
 */
#include "line_sort.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace neocand {

namespace {

constexpr std::size_t parallel_minimum = 200000;  // fewer lines: one thread

}  // namespace

void run_parallel(unsigned count, const std::function<void(unsigned)>& work) {
  // An exception leaves its thread here and is thrown again after the join.
  std::mutex failure_lock;
  // Keeps the first exception caught; later ones are dropped. A failing share does not stop the
  // others.
  std::exception_ptr failure;
  auto guarded = [&](unsigned t) {
    try {
      work(t);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  // Room is reserved before a thread starts: a reallocation that threw later would destroy running
  // threads unjoined, which ends the program.
  pool.reserve(count);
  std::vector<unsigned> inline_shares;
  inline_shares.reserve(count);
  for (unsigned t = 0; t < count; ++t) {
    try {
      pool.emplace_back(guarded, t);
    } catch (const std::system_error&) {
      inline_shares.push_back(t);
    }
  }
  // Shares whose thread could not be started run here, one after another, so a system short of
  // threads slows the work but loses none of it. Going through guarded keeps an exception from
  // skipping the joins below.
  for (unsigned t : inline_shares) guarded(t);
  for (std::thread& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string_view> split_lines(std::string_view text, unsigned threads) {
  if (threads < 1 || text.size() < (std::size_t{1} << 22)) threads = 1;
  // Each share starts after the first line feed at or past its even split.
  std::vector<std::size_t> from(threads + 1, text.size());
  from[0] = 0;
  for (unsigned t = 1; t < threads; ++t) {
    std::size_t lf = text.find('\n', t * text.size() / threads);
    // A line longer than a share makes two splits find the same line feed, and the share between
    // them is then empty. With 8 MiB and 2 threads the split is byte 4194304; a next line feed at
    // 4194310 starts share 1 at 4194311.
    from[t] = lf == std::string_view::npos ? text.size() : std::max(lf + 1, from[t - 1]);
  }
  std::vector<std::vector<std::string_view>> parts(threads);
  run_parallel(threads, [&](unsigned t) {
    for (std::size_t k = from[t]; k < from[t + 1];) {
      std::size_t lf = text.find('\n', k);
      std::size_t end = lf == std::string_view::npos || lf >= from[t + 1] ? from[t + 1] : lf;
      if (lf == std::string_view::npos) end = text.size();
      parts[t].emplace_back(text.substr(k, end - k));
      // Stepping over the line feed means that a text ending in one gives no empty last line:
      // "a\n" gives one line, "a\n\n" two.
      k = end + 1;
    }
  });
  std::vector<std::string_view> lines;
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  lines.reserve(total);
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

void sort_lines(std::vector<std::string_view>& lines, unsigned threads) {
  std::size_t n = lines.size();
  if (threads <= 1 || n < parallel_minimum) {
    std::sort(lines.begin(), lines.end());
    return;
  }
  // Splitters from an evenly spaced sample; more ranges than threads so
  // that uneven ranges still share the work.
  const std::size_t ranges = std::min<std::size_t>(std::size_t{threads} * 4, 256);
  const std::size_t per_range_sample = 32;
  std::vector<std::string_view> sample;
  for (std::size_t k = 0; k < ranges * per_range_sample; ++k) {
    sample.push_back(lines[k * n / (ranges * per_range_sample)]);
  }
  std::sort(sample.begin(), sample.end());
  std::vector<std::string_view> splitters;
  // With 8 threads there are 32 ranges, 1024 samples and 31 splitters, taken at samples 32, 64 and
  // so on.
  for (std::size_t r = 1; r < ranges; ++r) splitters.push_back(sample[r * per_range_sample]);

  // Each thread finds the range of its share of the lines.
  std::vector<std::uint8_t> range_of(n);
  std::vector<std::vector<std::size_t>> counts(threads, std::vector<std::size_t>(ranges, 0));
  run_parallel(threads, [&](unsigned t) {
    std::size_t from = t * n / threads;
    std::size_t to = (t + 1) * n / threads;
    for (std::size_t k = from; k < to; ++k) {
      // A line equal to a splitter goes to the range after it, so equal lines share a range and
      // the ranges follow each other in order. The index is at most 255, as ranges is capped at
      // 256, and fits the byte in range_of.
      auto r = std::upper_bound(splitters.begin(), splitters.end(), lines[k]) - splitters.begin();
      range_of[k] = static_cast<std::uint8_t>(r);
      ++counts[t][r];
    }
  });
  // Where each thread's lines of each range go.
  std::vector<std::size_t> range_start(ranges + 1, 0);
  std::vector<std::vector<std::size_t>> next(threads, std::vector<std::size_t>(ranges, 0));
  std::size_t pos = 0;
  for (std::size_t r = 0; r < ranges; ++r) {
    range_start[r] = pos;
    for (unsigned t = 0; t < threads; ++t) {
      // If threads 0 and 1 have 3 and 2 lines in range 0, they write from slots 0 and 3, and range
      // 1 starts at 5.
      next[t][r] = pos;
      pos += counts[t][r];
    }
  }
  range_start[ranges] = pos;
  std::vector<std::string_view> placed(n);
  run_parallel(threads, [&](unsigned t) {
    std::size_t from = t * n / threads;
    std::size_t to = (t + 1) * n / threads;
    // The shares must be cut as in the counting pass, or a thread would write past the slots
    // counted for it.
    for (std::size_t k = from; k < to; ++k) placed[next[t][range_of[k]]++] = lines[k];
  });
  // The ranges, largest first, to whichever thread is free.
  std::vector<std::size_t> order(ranges);
  for (std::size_t r = 0; r < ranges; ++r) order[r] = r;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return range_start[a + 1] - range_start[a] > range_start[b + 1] - range_start[b];
  });
  std::atomic<std::size_t> taken{0};
  run_parallel(threads, [&](unsigned) {
    // The atomic increment gives each range to one thread; the largest go first so that none is
    // left to start last.
    for (std::size_t i = taken++; i < ranges; i = taken++) {
      std::size_t r = order[i];
      std::sort(placed.begin() + range_start[r], placed.begin() + range_start[r + 1]);
    }
  });
  lines.swap(placed);
}

}  // namespace neocand
