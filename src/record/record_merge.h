// The merge of corpus records made on several machines into one.
//
// Every text of another record goes into the record merged into with all
// its rows, unless that record holds the same path recorded as late or
// later: a text recorded on two machines keeps its latest recording. The
// records' keys are natural (a text's path, a candidate), so nothing is
// renumbered. Each record is merged in one transaction, so the record
// merged into never holds half of one, and is only read: it is attached
// read-only to the connection of the record merged into, through the
// same SQLite, whose opening of every file is the record's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record.h"

namespace neocand {

// Merges the record at `from`, of this version or an earlier one, into
// `into`; returns the number of its texts that went in. Ends the run
// (fatal_error) with "neocand: FROM: no such record" when `from` is no
// regular file, and when it is no neocand record of a version this program
// reads or cannot be read or written; `into` then holds what it held
// before.
std::uint64_t merge_record(record& into, const std::string& from);

// `neocand --merge-records INTO FROM...`: opens INTO, which must be a
// neocand record already (upgraded first when it is of an earlier
// version, see record.h), and merges each FROM into it in turn, printing
// "FROM: N texts merged into INTO" on standard output after each. At the
// first failure it says why on standard error ("neocand: NAME: why") and
// stops, the records merged before it staying merged. Returns the exit
// status: 0, or 1 after a failure.
int merge_records(const std::string& into, const std::vector<std::string>& from);

}  // namespace neocand
