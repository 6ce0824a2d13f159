// neocand: lists the words of a Latin-1 Portuguese text that no dictionary
// holds, each occurrence with its line, in TEXT.new and TEXT.html.
#include <cinttypes>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "console.h"
#include "fatal.h"
#include "scan.h"
#include "timings.h"
#include "word_tables.h"

namespace {

void run(int argc, char** argv) {
  using namespace neocand;
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  for (int k = 2; k < argc; ++k) read_dictionary(argv[k]);
  say("\n");
  phase_done("load");
  report_value("dictionary_entries", dic.size());

  say("looking for new words");
  read_texts(argv[1]);
  say("\n");
  report_value("dictionary_table_bytes", dic.memory_bytes());

  say("finalizing variables\n");
  finalize_variables();
  phase_done("finalize");

  say("done!\n\n");
  std::printf("%" PRId64 " new words found; ", nroneo);
  std::printf("%" PRId64 " different new words found\n", nrodif);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    neocand::say("usage: neocand TEXT [DICTIONARY...]\n");
    return 1;
  }
  int status = 0;
  try {
    run(argc, argv);
  } catch (const neocand::fatal_error& e) {
    neocand::say(e.what());
    status = 1;
  } catch (const neocand::startup_out_of_memory&) {
    neocand::finalize_variables();
    neocand::say("ERROR: out of memory!\n");
    status = 1;
  } catch (const std::bad_alloc&) {
    neocand::finalize_variables();
    neocand::say("ERROR: out of memory\n");
    status = 1;
  } catch (const std::length_error&) {
    neocand::finalize_variables();
    neocand::say("ERROR: out of memory\n");
    status = 1;
  }
  // The console is part of the result: a summary that could not be written
  // fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("ERROR: can not write standard output\n", stderr);
    status = 1;
  }
  return status;
}
