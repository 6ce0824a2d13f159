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
