// The reviewers' decisions, as the review page exports them in
// decisions.tsv and the record keeps them (its table `decisions`).
//
// The file is tab-separated, in UTF-8, a header line first: `candidate
// decision note decided_at reviewer`, or without `reviewer` as older pages
// wrote it (the reviewer is then ''). A field that holds a tab, a CR, a LF
// or a double quote is in double quotes, the inner ones doubled; lines end
// in LF or CR LF, and empty lines are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace neocand {

// The decisions a reviewer can make, as the files write them.
inline constexpr std::string_view decision_names[] = {"neologism", "not-new", "typo", "name",
                                                      "foreign"};

// One decision: on `subject` (a family's head or a candidate, folded),
// `decision` one of decision_names, `decided_at` ISO 8601 in UTC to the
// second (2026-03-01T09:30:00Z).
struct decision {
  std::string subject;
  std::string decision;
  std::string note;
  std::string reviewer;
  std::string decided_at;
};

// What a decisions.tsv holds: its decisions, in the order of its lines,
// and a line for each line that cannot be read ("LINE: why"); the file is
// to be refused whole when there is any.
struct decisions_read {
  std::vector<decision> decisions;
  std::vector<std::string> errors;
};

// Reads the bytes of a decisions.tsv. A line cannot be read when it has
// another number of fields than its header, an empty subject, a decision
// not among decision_names ("not new" is taken for "not-new"), a time
// that is not ISO 8601 (YYYY-MM-DDTHH:MM:SS, a fraction of a second
// allowed, then Z or an offset +HH:MM: kept as UTC, to the second), bytes
// that are not UTF-8, or a quoted field that does not end where a field
// does.
decisions_read read_decisions(std::string_view bytes);

// `at` as ISO 8601 in UTC to the second, or "" when it is none of the
// forms read_decisions takes.
std::string utc_time_of(std::string_view at);

}  // namespace neocand
