#include "reports.h"

#include <unistd.h>

#include "fatal.h"
#include "sorter.h"

namespace neocand {

report_names names_for(const std::string& text_path) {
  return {text_path + ".newtmp", text_path + ".htmltmp", text_path + ".new",
          text_path + ".html"};
}

void write_list_line(output_file& out, const occurrence& o) {
  bool capital = !o.token.empty() && o.token[0] >= 'A' && o.token[0] <= 'Z';
  out.write(capital ? "?\t" : "!\t");
  out.write(o.folded);
  out.put('/');
  out.write(o.token);
  out.write("\t\t\t");
  out.write(o.line.substr(0, o.start));
  out.put('<');
  out.write(o.line.substr(o.start, o.end - o.start));
  out.put('>');
  out.write(o.line.substr(o.end));
  out.put('\n');
}

namespace {

bool needs_escape(char c) { return c == '&' || c == '<' || c == '>'; }

void write_escaped(output_file& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (!needs_escape(c)) continue;
    out.write(text.substr(from, k - from));
    out.write(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    from = k + 1;
  }
  out.write(text.substr(from));
}

}  // namespace

bool is_plain_line(std::string_view line) {
  for (char c : line) {
    if (needs_escape(c)) return false;
  }
  return true;
}

void write_table_row(output_file& out, const occurrence& o) {
  bool capital = !o.token.empty() && o.token[0] >= 'A' && o.token[0] <= 'Z';
  out.write("<tr><td width=\"20%\">");
  out.write(o.folded);
  out.write(" / ");
  out.write(o.token);
  out.write(capital ? "</td><td width=\"10%\" align=\"center\">Talvez</td>"
                    : "</td><td width=\"10%\" align=\"center\">N\xE3o</td>");
  out.write("<td width=\"70%\">");
  // The token is made of word characters and never needs escaping.
  if (o.line_is_plain) {
    out.write(o.line.substr(0, o.start));
  } else {
    write_escaped(out, o.line.substr(0, o.start));
  }
  out.write("<b>");
  out.write(o.line.substr(o.start, o.end - o.start));
  out.write("</b>");
  if (o.line_is_plain) {
    out.write(o.line.substr(o.end));
  } else {
    write_escaped(out, o.line.substr(o.end));
  }
  out.write("</td></tr>\n");
}

report_files::report_files(const std::string& text_path) : names_(names_for(text_path)) {
  if (!list_.open(names_.list_tmp, false)) fatal_file("create", names_.list_tmp);
  if (!table_.open(names_.table_tmp, false)) fatal_file("create", names_.table_tmp);
  // Reports of an earlier run go now, so that a run that fails leaves none
  // that could be taken for its own.
  ::unlink(names_.list.c_str());
  ::unlink(names_.table.c_str());
  table_.write(table_first_line);
}

void report_files::complete() {
  list_.close();
  table_.close();

  std::vector<sort_job> jobs = {{names_.list_tmp, names_.list}, {names_.table_tmp, names_.table}};
  std::vector<sort_result> results = sort_files(jobs);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (results[k] == sort_result::failed) ::unlink(jobs[k].output.c_str());
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (results[k] == sort_result::cannot_create_output) fatal_file("create", jobs[k].output);
    if (results[k] == sort_result::failed) fatal_file("sort", jobs[k].input);
  }

  ::unlink(names_.list_tmp.c_str());
  ::unlink(names_.table_tmp.c_str());

  output_file table;
  if (!table.open(names_.table, true)) fatal_file("open", names_.table);
  table.write(table_last_line);
  table.close();
}

}  // namespace neocand
