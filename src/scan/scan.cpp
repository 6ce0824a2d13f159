#include "scan.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "chunk_lines.h"
#include "console.h"
#include "fatal.h"
#include "hunspell_check.h"
#include "input_file.h"
#include "interrupts.h"
#include "report_files.h"
#include "run_parallel.h"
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
// asked for, of the summary, which also wants to know where each stands;
// and with a hunspell dictionary, the written form of each report line,
// for the lines to be taken back once the dictionary has answered.
struct text_sink {
  report_files& files;
  unsigned writer;
  candidate_part* summary;
  std::vector<std::uint32_t>* line_forms;
  text_place where;  // of the line being scanned
  // What the writer may hold before it spills its own lines, and what is
  // done first then (with a hunspell dictionary, the lines it accepts are
  // taken back).
  std::size_t limit = 0;
  std::function<void()> before_spilling;

  void add(const candidate& c) {
    report_writer& w = files.writer(writer);
    w.add(c.where);
    if (line_forms != nullptr) line_forms->push_back(c.form);
    if (summary != nullptr) summary->add(c, where);
    // Each occurrence holds its whole line twice: a long line with many
    // candidates fills memory before the chunk ends.
    if (w.held_bytes() > limit) {
      if (before_spilling) before_spilling();
      files.spill_writer(writer);
    }
  }
};

struct scan_thread {
  scan_thread(const word_set& dictionary, text_encoding encoding, bool number_forms, bool compounds)
      : scan(dictionary, encoding, number_forms, compounds) {}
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

// Takes back from writer t's lines those of the forms the dictionaries
// accept, once they have answered on every form handed over.
void take_back_accepted(scan_thread& s, hunspell_check& hunspell, report_writer& writer) {
  submit_new_forms(s, hunspell);
  std::vector<bool> answers = hunspell.answers();
  s.accepted.assign(s.numbers.size(), false);
  for (std::size_t k = 0; k < s.numbers.size(); ++k) s.accepted[k] = answers[s.numbers[k]];
  writer.keep_occurrences([&s](std::size_t k) { return !s.accepted[s.line_forms[k]]; });
  s.line_forms.clear();
}

}  // namespace

namespace {

// One text's scan: what its threads share, and each thread's own state.
struct text_scan {
  const input_file& in;
  report_files& reports;
  candidate_sink* summary;
  hunspell_check* hunspell;
  const scan_settings& settings;
  text_layout layout;
  unsigned workers = 1;
  std::vector<std::unique_ptr<scan_thread>> scans;

  // The layout of the text, and the reports and the summary made ready
  // for one part per scanning thread.
  void begin() {
    layout = survey(in, settings.threads);
    phase_done("survey");
    workers =
        static_cast<unsigned>(std::clamp<std::size_t>(layout.chunks.size(), 1, settings.threads));
    reports.begin(layout.encoding, workers);
    if (summary != nullptr) {
      summary->begin(layout.encoding, workers, layout.chunks.size());
      // The last line counts among the text's lines even without its line
      // feed.
      char last = '\n';
      if (in.size() > layout.start) in.read_at(in.size() - 1, &last, 1);
      summary->text_ends(last != '\n', in.size());
    }
    bool number_forms = summary != nullptr || hunspell != nullptr;
    for (unsigned t = 0; t < workers; ++t) {
      scans.push_back(std::make_unique<scan_thread>(dictionary(), layout.encoding, number_forms,
                                                    settings.compounds));
    }
  }

  // Thread t takes chunks until none is left (false), or until the lines
  // all threads hold fill the memory allowed (true): those are then
  // written as a run.
  bool scan_share(unsigned t, chunk_reader& reader, progress& dots,
                  std::atomic<bool>& scanned_one) {
    scan_thread& s = *scans[t];
    text_sink sink{reports,
                   t,
                   summary != nullptr ? &summary->part_for(t) : nullptr,
                   hunspell != nullptr ? &s.line_forms : nullptr,
                   text_place{},
                   0,
                   {}};
    if (hunspell != nullptr) {
      sink.before_spilling = [&] { take_back_accepted(s, *hunspell, reports.writer(t)); };
    }
    chunk_reader::piece piece;
    // A chunk at least each round, however little memory is allowed.
    do {
      if (!reader.next(s.buffer, piece)) return false;
      sink.where.chunk = piece.index;
      sink.where.chunk_offset = layout.chunks[piece.index].begin;
      std::size_t buffers = s.buffer.capacity() + s.scratch.capacity() + s.scan.buffer_bytes();
      sink.limit = reports.writer_limit(buffers);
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
      check_interrupts();
      if (!scanned_one.exchange(true)) test_point("scanning");
      if (test_fault("scan-memory")) throw std::bad_alloc();
    } while (!reports.full());
    return true;
  }

  // The occurrences of the forms a hunspell dictionary accepts are taken
  // back from the reports once it has answered: the scan goes on
  // meanwhile, while the dictionary loads.
  void take_back_all() {
    if (hunspell == nullptr) return;
    run_parallel(workers,
                 [&](unsigned t) { take_back_accepted(*scans[t], *hunspell, reports.writer(t)); });
  }

  // The text's counts, only the forms no dictionary accepts counted; with
  // a hunspell dictionary, the summary leaves the others out too.
  text_counts count_found(mixed_check& mixed) {
    word_set text_distinct;
    text_counts found;
    std::string folded;
    for (unsigned t = 0; t < workers; ++t) {
      scan_thread& s = *scans[t];
      if (s.scan.maybe_utf8()) mixed.suspect();
      if (hunspell == nullptr) {
        found.occurrences += s.scan.occurrences();
        s.scan.distinct().for_each(
            [&](std::string_view word) { found.distinct += text_distinct.insert(word); });
        continue;
      }
      const form_table& forms = s.scan.forms();
      for (std::uint32_t k = 0; k < forms.size(); ++k) {
        if (s.accepted[k]) continue;
        found.occurrences += static_cast<std::int64_t>(forms.count(k));
        folded.assign(forms.word(k));
        fold_word(folded, folded.data());
        found.distinct += text_distinct.insert(folded);
      }
      if (summary != nullptr) summary->part_for(t).leave_out(s.accepted);
    }
    // Those of all texts read so far (new_, which texts read side by side
    // share).
    std::lock_guard<std::mutex> hold(counters_lock);
    text_distinct.for_each([](std::string_view word) { is_newword(word); });
    nroneo += found.occurrences;
    nrodif = static_cast<std::int64_t>(new_words());
    return found;
  }
};

}  // namespace

text_counts read_texts(const input_file& in, report_files& reports, candidate_sink* summary,
                       hunspell_check* hunspell, const scan_settings& settings) {
  text_scan scan{in, reports, summary, hunspell, settings, {}, 1, {}};
  scan.begin();
  mixed_check mixed(scan.layout);
  chunk_reader reader(in, scan.layout);
  progress dots(settings.dots ? 100 : 0);
  std::atomic<bool> scanned_one{false};
  for (;;) {
    std::atomic<bool> stopped_for_memory{false};
    run_parallel(scan.workers, [&](unsigned t) {
      if (scan.scan_share(t, reader, dots, scanned_one)) stopped_for_memory = true;
    });
    if (!stopped_for_memory) break;
    scan.take_back_all();
    reports.spill(settings.threads);
  }
  scan.take_back_all();
  if (summary != nullptr) {
    run_parallel(scan.workers, [summary](unsigned t) { summary->part_for(t).finish(); });
  }
  text_counts found = scan.count_found(mixed);
  scan.scans.clear();
  warn(mixed.note(in, scan.layout));
  phase_done("scan");
  return found;
}

}  // namespace neocand
