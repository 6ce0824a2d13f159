#include "scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "chunk_lines.h"
#include "console.h"
#include "fatal.h"
#include "input_file.h"
#include "interrupts.h"
#include "report_files.h"
#include "run_parallel.h"
#include "summary.h"
#include "test_points.h"
#include "text_layout.h"
#include "timings.h"
#include "word_tables.h"

namespace neocand {

std::int64_t nroneo = 0;
std::int64_t nrodif = 0;

namespace {

std::mutex counters_lock;

// Where one thread's candidates go: its share of the reports and, when
// asked for, of the summary, which also wants to know where each stands.
struct text_sink {
  report_files& files;
  unsigned writer;
  summary_part* summary;
  std::size_t chunk = 0;
  std::uint64_t line = 0;  // the line feeds before the line in its chunk
  // What the writer may hold before it spills its own lines.
  std::size_t limit = 0;

  void add(const candidate& c) {
    report_writer& w = files.writer(writer);
    w.add(c.where);
    if (summary != nullptr) summary->add(c, chunk, line);
    // Each occurrence holds its whole line twice: a long line with many
    // candidates fills memory before the chunk ends.
    if (w.held_bytes() > limit) files.spill_writer(writer);
  }
};

struct scan_thread {
  scan_thread(const word_set& dictionary, text_encoding encoding) : scan(dictionary, encoding) {}
  scanner scan;
  std::string buffer;
  std::string scratch;
};

}  // namespace

text_counts read_texts(const std::string& filename, report_files& reports, summary_builder* summary,
                       const scan_settings& settings) {
  set_activity(filename, "scanning the text");
  input_file in(filename);
  unsigned threads = settings.threads;
  text_layout layout = survey(in, threads);
  phase_done("survey");
  mixed_check mixed(layout);
  unsigned workers =
      static_cast<unsigned>(std::clamp<std::size_t>(layout.chunks.size(), 1, threads));
  reports.begin(layout.encoding, workers);
  if (summary != nullptr) summary->begin(layout.encoding, workers, layout.chunks.size());
  std::vector<std::unique_ptr<scan_thread>> scans;
  for (unsigned t = 0; t < workers; ++t) {
    scans.push_back(std::make_unique<scan_thread>(dictionary(), layout.encoding));
  }
  chunk_reader reader(in, layout);
  progress dots(settings.dots ? 100 : 0);
  std::atomic<bool> scanned_one{false};
  for (;;) {
    // The threads take chunks until none is left, or until the lines they
    // hold fill the memory allowed: those are then written as a run.
    std::atomic<bool> stopped_for_memory{false};
    run_parallel(workers, [&](unsigned t) {
      scan_thread& s = *scans[t];
      text_sink sink{reports, t, summary != nullptr ? &summary->part_for(t) : nullptr};
      chunk_reader::piece piece;
      // A chunk at least each round, however little memory is allowed.
      do {
        if (!reader.next(s.buffer, piece)) return;
        sink.chunk = piece.index;
        std::size_t buffers = s.buffer.capacity() + s.scratch.capacity() + s.scan.buffer_bytes();
        sink.limit = reports.writer_limit(buffers);
        std::uint64_t lines =
            for_each_line(piece.bytes, piece.at_start, blank_skip::line_feeds_and_spaces, s.scratch,
                          [&](std::string_view line, std::uint64_t feeds) {
                            sink.line = feeds;
                            s.scan.scan_line(line, sink);
                          });
        if (summary != nullptr) {
          // The line numbers of later chunks count this one's line feeds.
          std::string_view b = piece.bytes;
          bool last = piece.index + 1 == layout.chunks.size();
          summary->chunk_done(piece.index,
                              static_cast<std::uint64_t>(std::count(b.begin(), b.end(), '\n')),
                              last && !b.empty() && b.back() != '\n');
        }
        dots.add(lines);
        reports.account(t);
        check_interrupts();
        if (!scanned_one.exchange(true)) test_point("scanning");
        if (test_fault("scan-memory")) throw std::bad_alloc();
      } while (!reports.full());
      stopped_for_memory = true;
    });
    if (!stopped_for_memory) break;
    reports.spill(threads);
  }
  // The text's distinct candidates, and those of all texts read so far
  // (new_, which texts read side by side share).
  word_set text_distinct;
  text_counts found;
  for (auto& s : scans) {
    if (s->scan.maybe_utf8()) mixed.suspect();
    found.occurrences += s->scan.occurrences();
    s->scan.distinct().for_each(
        [&](std::string_view word) { found.distinct += text_distinct.insert(word); });
  }
  {
    std::lock_guard<std::mutex> hold(counters_lock);
    text_distinct.for_each([](std::string_view word) { is_newword(word); });
    nroneo += found.occurrences;
    nrodif = static_cast<std::int64_t>(new_words());
  }
  scans.clear();
  warn(mixed.note(in, layout));
  phase_done("scan");
  return found;
}

}  // namespace neocand
