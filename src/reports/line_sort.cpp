#include "line_sort.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "run_parallel.h"

namespace neocand {

namespace {

// Fewer lines than this are sorted on one thread.
constexpr std::size_t parallel_minimum = 200000;
// Ranges per thread, so that uneven ranges still share the work, and the
// most there may be: a line's range is kept in one byte.
constexpr std::size_t ranges_per_thread = 4;
constexpr std::size_t max_ranges = 256;
using range_number = std::uint8_t;
static_assert(max_ranges - 1 <= UINT8_MAX, "a range number must fit its byte");
constexpr std::size_t sample_per_range = 32;

// The parts seen as one sequence.
class joined {
 public:
  explicit joined(const std::vector<line_entries*>& parts) : parts_(parts) {
    for (const auto* p : parts) {
      starts_.push_back(size_);
      size_ += p->size();
    }
  }
  std::size_t size() const { return size_; }
  const line_entry& operator[](std::size_t i) const {
    // The last part that starts at or before i: empty parts before it
    // start where it does.
    auto after = std::upper_bound(starts_.begin(), starts_.end(), i);
    std::size_t p = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return (*parts_[p])[i - starts_[p]];
  }
  // Calls fn(entry, index) for the entries [from, to), in order.
  template <class Fn>
  void each(std::size_t from, std::size_t to, Fn&& fn) const {
    for (std::size_t p = 0; p < parts_.size() && from < to; ++p) {
      std::size_t begin = starts_[p];
      std::size_t end = begin + parts_[p]->size();
      if (end <= from) continue;
      std::size_t stop = std::min(end, to);
      for (std::size_t i = from; i < stop; ++i) fn((*parts_[p])[i - begin], i);
      from = stop;
    }
  }

 private:
  const std::vector<line_entries*>& parts_;
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

// Where a and b first differ at or after `from`, up to `to` (at most the
// length of either), 8 bytes at a time.
inline std::size_t common_prefix(std::string_view a, std::string_view b, std::size_t from,
                                 std::size_t to) {
  std::size_t k = from;
  for (; k + 8 <= to; k += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + k, 8);
    std::memcpy(&y, b.data() + k, 8);
    if (x != y) return k + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8;
  }
  while (k < to && a[k] == b[k]) ++k;
  return k;
}

// Past this depth a run of lines equal so far is sorted by comparing
// them: only long, nearly equal lines get there.
constexpr std::size_t deepest_digit = 4096;

}  // namespace

void sort_by_digits(line_entry* first, line_entry* last, std::size_t depth) {
  struct run {
    line_entry* first;
    line_entry* last;
    std::size_t depth;
  };
  std::vector<run> pending = {{first, last, depth}};
  while (!pending.empty()) {
    run r = pending.back();
    pending.pop_back();
    if (r.last - r.first < 2) continue;
    if (r.depth >= deepest_digit) {
      std::size_t from = r.depth;
      std::sort(r.first, r.last, [from](const line_entry& a, const line_entry& b) {
        std::string_view x = line_of(a);
        std::string_view y = line_of(b);
        return x.substr(std::min(from, x.size())) < y.substr(std::min(from, y.size()));
      });
      continue;
    }
    std::sort(r.first, r.last,
              [](const line_entry& a, const line_entry& b) { return a.key < b.key; });
    // Lines with equal keys are sorted further on. They often agree for
    // long (the lines of one word, up to where their contexts start; a
    // line repeated in the text): how long is found in one pass, and the
    // next digit taken there.
    std::size_t next = r.depth + 8;
    for (line_entry* a = r.first; a < r.last;) {
      line_entry* b = a + 1;
      while (b < r.last && b->key == a->key) ++b;
      if (b - a > 1) {
        std::string_view head = line_of(*a);
        std::size_t agree = head.size();
        for (line_entry* e = a + 1; e < b; ++e) {
          std::string_view line = line_of(*e);
          agree = common_prefix(head, line, std::min(next, agree), std::min(agree, line.size()));
        }
        bool equal = true;
        for (line_entry* e = a; e < b; ++e) equal = equal && line_of(*e).size() == agree;
        if (!equal) {
          for (line_entry* e = a; e < b; ++e) e->key = line_key(line_of(*e), agree);
          pending.push_back({a, b, agree});
        }
      }
      a = b;
    }
  }
}

line_entries sort_lines(const std::vector<line_entries*>& parts, std::size_t key_offset,
                        unsigned threads) {
  joined all(parts);
  std::size_t n = all.size();
  line_entries sorted;
  // The parts are emptied only at the end: when memory runs out on the
  // way, they still hold every line.
  if (threads <= 1 || n < parallel_minimum) {
    sorted.reserve(n);
    for (auto* p : parts) sorted.insert(sorted.end(), p->begin(), p->end());
    sort_by_digits(sorted.data(), sorted.data() + sorted.size(), key_offset);
    for (auto* p : parts) p->clear();
    return sorted;
  }
  const std::size_t ranges =
      std::min<std::size_t>(std::size_t{threads} * ranges_per_thread, max_ranges);
  line_entries sample;
  sample.reserve(ranges * sample_per_range);
  for (std::size_t k = 0; k < ranges * sample_per_range; ++k) {
    sample.push_back(all[k * n / (ranges * sample_per_range)]);
  }
  std::sort(sample.begin(), sample.end(), line_order{});
  line_entries splitters;
  for (std::size_t r = 1; r < ranges; ++r) splitters.push_back(sample[r * sample_per_range]);

  // Each thread finds the range of each line of its share...
  std::unique_ptr<range_number[]> range_of(new range_number[n]);  // not zeroed: all written
  std::vector<std::vector<std::size_t>> counts(threads, std::vector<std::size_t>(ranges, 0));
  run_parallel(threads, [&](unsigned t) {
    all.each(t * n / threads, (t + 1) * n / threads, [&](const line_entry& e, std::size_t i) {
      auto r =
          std::upper_bound(splitters.begin(), splitters.end(), e, line_order{}) - splitters.begin();
      range_of[i] = static_cast<range_number>(r);
      ++counts[t][static_cast<std::size_t>(r)];
    });
  });
  // ... and puts them where its lines of each range go.
  std::vector<std::size_t> range_start(ranges + 1, 0);
  std::vector<std::vector<std::size_t>> next(threads, std::vector<std::size_t>(ranges, 0));
  std::size_t pos = 0;
  for (std::size_t r = 0; r < ranges; ++r) {
    range_start[r] = pos;
    for (unsigned t = 0; t < threads; ++t) {
      next[t][r] = pos;
      pos += counts[t][r];
    }
  }
  range_start[ranges] = pos;
  std::vector<std::size_t> order(ranges);
  sorted.resize(n);
  run_parallel(threads, [&](unsigned t) {
    all.each(t * n / threads, (t + 1) * n / threads,
             [&](const line_entry& e, std::size_t i) { sorted[next[t][range_of[i]]++] = e; });
  });
  // The ranges, largest first, to whichever thread is free.
  for (std::size_t r = 0; r < ranges; ++r) order[r] = r;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return range_start[a + 1] - range_start[a] > range_start[b + 1] - range_start[b];
  });
  std::atomic<std::size_t> taken{0};
  run_parallel(threads, [&](unsigned) {
    for (std::size_t i = taken++; i < ranges; i = taken++) {
      std::size_t r = order[i];
      sort_by_digits(sorted.data() + range_start[r], sorted.data() + range_start[r + 1],
                     key_offset);
    }
  });
  for (auto* p : parts) p->clear();
  return sorted;
}

}  // namespace neocand
