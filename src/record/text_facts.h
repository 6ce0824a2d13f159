// What is recorded of a text besides its summary: its real path, source,
// date and size, and the dates the record can hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace neocand {

// What is recorded of a text besides its summary. Strings in UTF-8.
struct text_facts {
  std::string path;    // absolute, as realpath gives it
  std::string source;  // a label
  std::string date;    // YYYY-MM-DD
  std::uint64_t bytes = 0;
  std::string recorded_at;  // YYYY-MM-DDTHH:MM:SSZ; empty for now
  // Whether it was scanned with --compounds (which leaves out fewer
  // hyphenated tokens).
  bool compounds = false;
};

// The facts of the text file at `text_path`: its real path, `source` (or,
// when empty, the name of its directory) and `date` (or, when empty, its
// modification date in UTC), its size now (which the caller replaces by
// the bytes its scan read). Paths and labels that are not valid UTF-8 are
// read as Latin-1. Ends the run with "can not open file" when the file
// cannot be found, and with "can not read file" when its modification
// date is not a calendar date (see utc_date) and no `date` is given.
text_facts facts_of_text(const std::string& text_path, const std::string& source,
                         const std::string& date);

// The UTC date, YYYY-MM-DD, of the time `seconds` after the epoch; empty
// when its year is before 1 or after 9999, which the record cannot hold.
std::string utc_date(std::int64_t seconds);

// True when `date` is a calendar date written YYYY-MM-DD (years 0001 to
// 9999).
bool is_calendar_date(std::string_view date);

// The current time as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_now();

}  // namespace neocand
