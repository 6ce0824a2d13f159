// The two reports of a run: the candidate list (TEXT.new, tab-separated)
// and the candidate table (TEXT.html). During the scan their lines go,
// unsorted, to TEXT.newtmp and TEXT.htmltmp; `complete` sorts them into the
// final files, deletes the temporary ones and closes the table.
#pragma once

#include <string>
#include <string_view>

#include "output_file.h"

namespace neocand {

struct report_names {
  std::string list_tmp, table_tmp, list, table;
};

// The four names, each the text file's path plus a suffix.
report_names names_for(const std::string& text_path);

inline constexpr std::string_view table_first_line =
    "<html><head><title>Candidatos a Neologismos</title></head><body><table border=\"1\">"
    "<tr><td width=\"20%\" align=\"center\"><b>Candidato</b></td><td width=\"10%\" "
    "align=\"center\"><b>Nome Pr\xF3prio</b></td><td width=\"70%\" "
    "align=\"center\"><b>Contexto</b></td></tr>\n";
inline constexpr std::string_view table_last_line = "</table></body></html>\n";

// One occurrence of a candidate: the token as written, its folded form, its
// line (without the line feed), where it starts and the index of the byte
// that ended it (the line's length when the line feed did). `line_is_plain`
// may be set when the line holds none of '&', '<' and '>'.
struct occurrence {
  std::string_view token;
  std::string_view folded;
  std::string_view line;
  std::size_t start;
  std::size_t end;
  bool line_is_plain = false;
};

// True when the line holds none of the bytes the table escapes.
bool is_plain_line(std::string_view line);

// "?" for a token that starts with an ASCII capital, "!" otherwise.
void write_list_line(output_file& out, const occurrence& o);
// The table row; '&', '<' and '>' of the context are written as entities.
void write_table_row(output_file& out, const occurrence& o);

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
