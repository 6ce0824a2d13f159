// The scan of the text for candidate neologisms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace neocand {

class report_files;

// Candidate occurrences in the text, and distinct candidates by folded form.
extern std::int64_t nroneo;
extern std::int64_t nrodif;

// Cuts one line (without its line feed) into tokens and reports each
// candidate occurrence: a token whose folded form no dictionary holds and
// that the exclusion filter keeps.
void scan_line(std::string_view line, report_files& reports);

// Scans the text file line by line and writes both reports beside it.
// Prints a progress dot every 100 lines. After each line every following
// line feed and space is skipped, so blank lines are neither scanned nor
// counted and the next line's leading spaces are dropped.
void read_texts(const std::string& filename);

}  // namespace neocand
