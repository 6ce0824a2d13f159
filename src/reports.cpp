#include "reports.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <thread>

#include "fatal.h"
#include "sorter.h"

namespace neocand {

report_names names_for(const std::string& text_path) {
  return {text_path + ".newtmp", text_path + ".htmltmp", text_path + ".new", text_path + ".html"};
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
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<sort_result> results = sort_files(jobs, default_sort_budget(), threads);
  bool all_sorted = true;
  for (sort_result r : results) all_sorted = all_sorted && r == sort_result::ok;
  if (!all_sorted) {
    // The temporary files keep every candidate; no final report is left
    // that could be taken for a complete one.
    for (const sort_job& job : jobs) ::unlink(job.output.c_str());
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    switch (results[k]) {
      case sort_result::ok:
        break;
      case sort_result::cannot_create_output:
        fatal_file("create", jobs[k].output);
      case sort_result::failed:
        fatal_file("sort", jobs[k].input);
      case sort_result::write_failed:
        fatal_file("write", jobs[k].output);
      case sort_result::out_of_memory:  // the fallback to the system's sort leaves none
        throw std::bad_alloc();
    }
  }

  ::unlink(names_.list_tmp.c_str());
  ::unlink(names_.table_tmp.c_str());

  output_file table;
  if (!table.open(names_.table, true)) fatal_file("open", names_.table);
  table.write(table_last_line);
  table.close();
}

}  // namespace neocand
