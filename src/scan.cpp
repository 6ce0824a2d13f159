#include "scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "chunk_lines.h"
#include "console.h"
#include "fatal.h"
#include "input_file.h"
#include "reports.h"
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

// Where one thread's candidates go: its share of the reports and, when
// asked for, of the summary, which also wants to know where each stands.
struct text_sink {
  report_writer& reports;
  summary_part* summary;
  std::size_t chunk = 0;
  std::uint64_t line = 0;  // the line feeds before the line in its chunk

  void add(const candidate& c) {
    reports.add(c.where);
    if (summary != nullptr) summary->add(c, chunk, line);
  }
};

struct scan_thread {
  scan_thread(const word_set& dictionary, text_encoding encoding) : scan(dictionary, encoding) {}
  scanner scan;
  std::string buffer;
  std::string scratch;
};

}  // namespace

void read_texts(const std::string& filename, report_files& reports, summary_builder* summary_file,
                const std::function<void(const text_summary&)>& with_summary) {
  // The tally runs for the summary's file, or for `with_summary` alone.
  summary_builder own;
  summary_builder* summary = summary_file != nullptr ? summary_file : with_summary ? &own : nullptr;
  set_activity(filename, "scanning the text");
  input_file in(filename);
  unsigned threads = usable_cores();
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
  progress dots(100);
  std::atomic<bool> scanned_one{false};
  for (;;) {
    // The threads take chunks until none is left, or until the lines they
    // hold fill the memory allowed: those are then written as a run.
    std::atomic<bool> stopped_for_memory{false};
    run_parallel(workers, [&](unsigned t) {
      scan_thread& s = *scans[t];
      text_sink sink{reports.writer(t), summary != nullptr ? &summary->part_for(t) : nullptr};
      chunk_reader::piece piece;
      while (!reports.full()) {
        if (!reader.next(s.buffer, piece)) return;
        sink.chunk = piece.index;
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
        if (!scanned_one.exchange(true)) test_point("scanning");
      }
      stopped_for_memory = true;
    });
    if (!stopped_for_memory) break;
    reports.spill(threads);
  }
  std::int64_t occurrences = 0;
  std::int64_t distinct = 0;
  for (auto& s : scans) {
    if (s->scan.maybe_utf8()) mixed.suspect();
    occurrences += s->scan.occurrences();
    s->scan.distinct().for_each([&](std::string_view word) { distinct += is_newword(word); });
  }
  nroneo = occurrences;
  nrodif = distinct;
  scans.clear();
  warn(mixed.note(in, layout));
  phase_done("scan");

  std::function<std::string()> make_summary;
  if (summary_file != nullptr) {
    // On a quarter of the threads, beside the writing of the reports.
    make_summary = [summary, &with_summary, threads] {
      text_summary made = summary->summarize(dictionary(), std::max(1u, threads / 4));
      std::string text = render_summary(made);
      if (with_summary) with_summary(made);
      return text;
    };
  }
  set_activity(filename, "sorting the reports");
  // Without a summary file, the summary is made beside the writing all the
  // same, on a thread of its own.
  std::thread beside;
  std::exception_ptr failed;
  if (summary_file == nullptr && with_summary) {
    beside = std::thread([&] {
      try {
        with_summary(summary->summarize(dictionary(), std::max(1u, threads / 4)));
      } catch (...) {
        failed = std::current_exception();
      }
    });
  }
  try {
    reports.complete(threads, make_summary);
  } catch (...) {
    if (beside.joinable()) beside.join();
    throw;
  }
  if (beside.joinable()) beside.join();
  if (failed) std::rethrow_exception(failed);
  phase_done("write");
}

}  // namespace neocand
