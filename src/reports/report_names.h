// The names of a text's reports: each is written under a temporary name
// beside its final one and renamed into place only when complete.
//
//   TEXT.newtmp           -> TEXT.new           the candidate list
//   TEXT.htmltmp          -> TEXT.html          the candidate table
//   TEXT.summary.tsvtmp   -> TEXT.summary.tsv   the summary
//
// Each is the text's path exactly as given plus a suffix. The temporary
// list is also the run's lock (report_lock.h).
#pragma once

#include <string>
#include <vector>

namespace neocand {

struct report_name {
  std::string temporary;
  std::string final;
};

struct report_set_names {
  report_name list;
  report_name table;
  report_name summary;
  // What an earlier build's killed run may have left, besides the
  // temporary names: removed by these exact names, as names.
  std::vector<std::string> leftovers;
};

inline report_set_names names_for(const std::string& text) {
  return {{text + ".newtmp", text + ".new"},
          {text + ".htmltmp", text + ".html"},
          {text + ".summary.tsvtmp", text + ".summary.tsv"},
          {text + ".new.part", text + ".html.part"}};
}

}  // namespace neocand
