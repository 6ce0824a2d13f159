#include "scan.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "chunk_lines.h"
#include "console.h"
#include "fatal.h"
#include "hunspell_check.h"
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
// asked for, of the summary, which also wants to know where each stands;
// and with a hunspell dictionary, the written form of each report line,
// for the lines to be taken back once the dictionary has answered.
struct text_sink {
  report_writer& reports;
  summary_part* summary;
  std::vector<std::uint32_t>* line_forms;
  text_place where;  // of the line being scanned

  void add(const candidate& c) {
    reports.add(c.where);
    if (line_forms != nullptr) line_forms->push_back(c.form);
    if (summary != nullptr) summary->add(c, where);
  }
};

struct scan_thread {
  scan_thread(const word_set& dictionary, text_encoding encoding, bool number_forms)
      : scan(dictionary, encoding, number_forms) {}
  scanner scan;
  std::string buffer;
  std::string scratch;
  // With a hunspell dictionary: the number it gave each of the scanner's
  // forms, the form of each occurrence the report writer holds, and the
  // forms it accepts.
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint32_t> line_forms;
  std::vector<bool> accepted;
};

// Hands the forms the scanner met since the last call to the dictionaries.
void submit_new_forms(scan_thread& s, hunspell_check& hunspell) {
  const form_table& forms = s.scan.forms();
  std::vector<std::string_view> fresh;
  for (std::size_t k = s.numbers.size(); k < forms.size(); ++k) {
    fresh.push_back(forms.word(static_cast<std::uint32_t>(k)));
  }
  hunspell.submit(fresh, s.numbers);
}

}  // namespace

void read_texts(const std::string& filename, report_files& reports, summary_builder* summary,
                hunspell_check* hunspell) {
  set_activity(filename, "scanning the text");
  input_file in(filename);
  unsigned threads = usable_cores();
  text_layout layout = survey(in, threads);
  phase_done("survey");
  mixed_check mixed(layout);
  unsigned workers =
      static_cast<unsigned>(std::clamp<std::size_t>(layout.chunks.size(), 1, threads));
  reports.begin(layout.encoding, workers);
  if (summary != nullptr) {
    summary->begin(layout.encoding, workers, layout.chunks.size());
    summary->prepare_kinds(dictionary(), foreign_words());
  }
  std::vector<std::unique_ptr<scan_thread>> scans;
  bool number_forms = summary != nullptr || hunspell != nullptr;
  for (unsigned t = 0; t < workers; ++t) {
    scans.push_back(std::make_unique<scan_thread>(dictionary(), layout.encoding, number_forms));
  }
  // The occurrences of the forms a hunspell dictionary accepts are taken
  // back from the reports and the summary once it has answered: the scan
  // goes on meanwhile, while the dictionary loads.
  auto take_back_accepted = [&] {
    if (hunspell == nullptr) return;
    std::vector<bool> answers = hunspell->answers();
    run_parallel(workers, [&](unsigned t) {
      scan_thread& s = *scans[t];
      s.accepted.assign(s.numbers.size(), false);
      for (std::size_t k = 0; k < s.numbers.size(); ++k) s.accepted[k] = answers[s.numbers[k]];
      reports.writer(t).keep_occurrences(
          [&s](std::size_t k) { return !s.accepted[s.line_forms[k]]; });
      s.line_forms.clear();
    });
  };
  chunk_reader reader(in, layout);
  progress dots(100);
  std::atomic<bool> scanned_one{false};
  for (;;) {
    // The threads take chunks until none is left, or until the lines they
    // hold fill the memory allowed: those are then written as a run.
    std::atomic<bool> stopped_for_memory{false};
    run_parallel(workers, [&](unsigned t) {
      scan_thread& s = *scans[t];
      text_sink sink{reports.writer(t), summary != nullptr ? &summary->part_for(t) : nullptr,
                     hunspell != nullptr ? &s.line_forms : nullptr, text_place{}};
      chunk_reader::piece piece;
      while (!reports.full()) {
        if (!reader.next(s.buffer, piece)) return;
        sink.where.chunk = piece.index;
        sink.where.chunk_offset = layout.chunks[piece.index].begin;
        std::uint64_t line_feeds = 0;
        std::uint64_t lines = for_each_line(
            piece.bytes, piece.at_start, blank_skip::line_feeds_and_spaces, s.scratch,
            [&](std::string_view line, const line_place& place) {
              sink.where.line = place;
              s.scan.scan_line(line, sink);
            },
            &line_feeds);
        if (summary != nullptr) summary->chunk_scanned(piece.index, line_feeds);
        if (hunspell != nullptr) submit_new_forms(s, *hunspell);
        dots.add(lines);
        reports.account(t);
        if (!scanned_one.exchange(true)) test_point("scanning");
      }
      stopped_for_memory = true;
    });
    if (!stopped_for_memory) break;
    take_back_accepted();
    reports.spill(threads);
  }
  take_back_accepted();
  if (summary != nullptr) {
    run_parallel(workers, [summary](unsigned t) { summary->part_for(t).finish(); });
  }
  std::int64_t occurrences = 0;
  std::int64_t distinct = 0;
  std::string folded;
  for (unsigned t = 0; t < workers; ++t) {
    scan_thread& s = *scans[t];
    if (s.scan.maybe_utf8()) mixed.suspect();
    if (hunspell == nullptr) {
      occurrences += s.scan.occurrences();
      s.scan.distinct().for_each([&](std::string_view word) { distinct += is_newword(word); });
      continue;
    }
    // Only the forms no dictionary accepts count.
    const form_table& forms = s.scan.forms();
    for (std::uint32_t k = 0; k < forms.size(); ++k) {
      if (s.accepted[k]) continue;
      occurrences += static_cast<std::int64_t>(forms.count(k));
      folded.assign(forms.word(k));
      fold_word(folded, folded.data());
      distinct += is_newword(folded);
    }
    if (summary != nullptr) summary->part_for(t).leave_out(s.accepted);
  }
  nroneo = occurrences;
  nrodif = distinct;
  scans.clear();
  warn(mixed.note(in, layout));
  phase_done("scan");

  std::function<std::string()> make_summary;
  if (summary != nullptr) {
    // On a quarter of the threads, beside the writing of the reports.
    make_summary = [summary, threads, &in] {
      return summary_tsv(summary->summarize(
          dictionary(), foreign_words(), std::max(1u, threads / 4),
          [&in](std::uint64_t offset, char* out, std::size_t n) { in.read_at(offset, out, n); }));
    };
  }
  set_activity(filename, "sorting the reports");
  reports.complete(threads, make_summary);
  phase_done("write");
}

}  // namespace neocand
