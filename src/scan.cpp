#include "scan.h"

#include "console.h"
#include "reports.h"
#include "text_reader.h"
#include "timings.h"
#include "word_rules.h"
#include "word_tables.h"

namespace neocand {

std::int64_t nroneo = 0;
std::int64_t nrodif = 0;

namespace {

void check_token(std::string_view line, std::size_t start, std::size_t end,
                 report_files& reports) {
  std::string_view token = line.substr(start, end - start);
  std::string_view folded = lowercase(token);
  if (consult(folded) || contem_pronome_outros(token)) return;
  ++nroneo;
  if (is_newword(folded)) ++nrodif;
  reports.add({token, folded, line, start, end});
}

}  // namespace

void scan_line(std::string_view line, report_files& reports) {
  const char* bytes = line.data();
  std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !is_letter(bytes[i])) ++i;
    if (i == n) break;
    std::size_t start = i;
    while (i < n && is_letter(bytes[i])) ++i;
    // The line feed after the line ends its last token.
    check_token(line, start, i, reports);
  }
}

void read_texts(const std::string& filename) {
  nrodif = 0;
  nroneo = 0;
  std::int64_t counter = 0;
  text_reader fin(filename);
  report_files reports(filename);
  while (!fin.at_end()) {
    std::string_view line = fin.read_line();
    if (++counter % 100 == 0) progress_dot();
    scan_line(line, reports);
    fin.skip_line_ends(true);
  }
  fin.close();
  phase_done("scan");
  reports.complete();
  phase_done("reports");
}

}  // namespace neocand
