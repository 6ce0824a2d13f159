// neocand: lists the words of a Portuguese text that no dictionary holds,
// each occurrence with its line, in TEXT.new and TEXT.html.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "console.h"
#include "fatal.h"
#include "interrupts.h"
#include "options.h"
#include "report_files.h"
#include "resource_limits.h"
#include "run_parallel.h"
#include "scan.h"
#include "summary.h"
#include "test_points.h"
#include "timings.h"
#include "word_tables.h"

namespace {

using namespace neocand;

// Sorts the reports' lines into their temporary files, and makes the
// summary beside them, on a quarter of the threads.
void write_reports(report_files& reports, summary_builder* summary) {
  unsigned threads = usable_cores();
  std::function<std::string()> make_summary;
  if (summary != nullptr) {
    make_summary = [summary, threads] {
      return summary->render(dictionary(), std::max(1u, threads / 4));
    };
  }
  reports.write(threads, make_summary);
  phase_done("write");
}

void run(const options& o) {
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  std::vector<std::string> inputs = o.dictionaries;
  inputs.push_back(o.text);
  report_files reports(o.text, inputs, o.summary);
  for (const std::string& d : o.dictionaries) read_dictionary(d);
  say("\n");
  phase_done("load");
  report_value("dictionary_entries", dictionary().size());
  report_value("dictionary_table_bytes", dictionary().memory_bytes());
  test_point("loaded");

  say("looking for new words");
  summary_builder summary;
  summary_builder* wanted = o.summary ? &summary : nullptr;
  read_texts(o.text, reports, wanted);
  set_activity(o.text, "sorting the reports");
  write_reports(reports, wanted);
  reports.commit();
  say("\n");

  say("finalizing variables\n");
  finalize_variables();
  phase_done("finalize");

  say("done!\n\n");
  std::printf("%" PRId64 " new words found; ", nroneo);
  std::printf("%" PRId64 " different new words found\n", nrodif);
}

// The reason for running out of memory, or a fixed one when even that
// cannot be made.
std::string memory_reason() {
  try {
    return out_of_memory_reason();
  } catch (...) {
    return "neocand: out of memory\n";
  }
}

int finish(int status) {
  // The console is part of the result: a summary that could not be written
  // fails the run, whose reports are in place all the same.
  int error = finish_console();
  if (error != 0) {
    char buffer[256];
    std::fputs(reason_line("standard output", strerror_r(error, buffer, sizeof buffer)).c_str(),
               stderr);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  fit_to_limits();
  handle_interrupts();
  options o = parse_options(argc, argv);
  if (o.help) {
    say(help_text);
    return finish(0);
  }
  if (o.version) {
    say(version_text());
    return finish(0);
  }
  if (!o.has_text) {
    say(usage_line);
    return finish(1);
  }
  int status = 0;
  try {
    run(o);
  } catch (const fatal_error& e) {
    say(e.what());
    warn(e.reason());
    status = 1;
  } catch (const startup_out_of_memory&) {
    finalize_variables();
    say("ERROR: out of memory!\n");
    warn("neocand: out of memory at start-up\n");
    status = 1;
  } catch (const std::bad_alloc&) {
    finalize_variables();
    say("ERROR: out of memory\n");
    warn(memory_reason());
    status = 1;
  } catch (const std::length_error&) {
    finalize_variables();
    say("ERROR: out of memory\n");
    warn(memory_reason());
    status = 1;
  }
  return finish(status);
}
