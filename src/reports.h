// The two reports of a run: the candidate list (TEXT.new, tab-separated)
// and the candidate table (TEXT.html). During the scan their lines go,
// unsorted, to TEXT.newtmp and TEXT.htmltmp; `complete` sorts them into the
// final files, deletes the temporary ones and closes the table.
#pragma once

#include <string>
#include <string_view>

#include "output_file.h"
#include "report_lines.h"

namespace neocand {

struct report_names {
  std::string list_tmp, table_tmp, list, table;
};

// The four names, each the text file's path plus a suffix.
report_names names_for(const std::string& text_path);

class report_files {
 public:
  // Creates both temporary files and writes the table's first line; ends
  // the run with "can not create file" when either cannot be created.
  explicit report_files(const std::string& text_path);

  void add(const occurrence& o) {
    write_list_line(list_, o);
    write_table_row(table_, o);
  }

  // Closes the temporary files, sorts them into the final reports, deletes
  // them and appends the table's last line. On a failed sort the temporary
  // files are kept and no partial final report is left.
  void complete();

 private:
  report_names names_;
  output_file list_;
  output_file table_;
};

}  // namespace neocand
