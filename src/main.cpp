// neocand: lists the words of a Portuguese text that no dictionary holds,
// each occurrence with its line, in TEXT.new and TEXT.html.
#include <cinttypes>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "console.h"
#include "fatal.h"
#include "hunspell_check.h"
#include "interrupts.h"
#include "options.h"
#include "reports.h"
#include "scan.h"
#include "summary.h"
#include "test_points.h"
#include "timings.h"
#include "word_tables.h"

namespace {

using namespace neocand;

void run(const options& o) {
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  std::vector<std::string> inputs = o.dictionaries;
  inputs.insert(inputs.end(), o.foreign.begin(), o.foreign.end());
  inputs.push_back(o.text);
  report_files reports(o.text, inputs);
  // The hunspell dictionaries load on threads of their own, beside the
  // word lists and the scan.
  hunspell_check hunspell;
  for (const std::string& h : o.hunspell) hunspell.load(h);
  for (const std::string& d : o.dictionaries) read_dictionary(d);
  for (const std::string& f : o.foreign) read_foreign_list(f);
  say("\n");
  phase_done("load");
  report_value("dictionary_entries", dictionary().size());
  report_value("dictionary_table_bytes", dictionary().memory_bytes());
  test_point("loaded");

  say("looking for new words");
  summary_builder summary;
  read_texts(o.text, reports, o.summary ? &summary : nullptr,
             hunspell.empty() ? nullptr : &hunspell);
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
  // fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("ERROR: can not write standard output\n", stderr);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
  handle_interrupts();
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
