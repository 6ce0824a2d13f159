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

void scan_line(std::string_view line, report_files& reports) {
  const char* bytes = line.data();
  std::size_t n = line.size();
  // The folded token is built while the token is read.
  if (tmp_word.size() < n) tmp_word.resize(n);
  char* folded = tmp_word.data();
  int plain = -1;  // whether the line needs no escaping, once known
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !is_letter(bytes[i])) ++i;
    if (i == n) break;
    std::size_t start = i;
    std::size_t len = 0;
    while (i < n && is_letter(bytes[i])) folded[len++] = minuscula(bytes[i++]);
    // The line feed after the line ends its last token.
    std::string_view folded_token(folded, len);
    if (consult(folded_token, hash_word(folded_token))) continue;
    std::string_view token(bytes + start, len);
    if (contem_pronome_outros(token)) continue;
    ++nroneo;
    if (is_newword(folded_token)) ++nrodif;
    if (plain < 0) plain = is_plain_line(line);
    reports.add({token, folded_token, line, start, i, plain == 1});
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
