#include "options.h"

#include <string_view>

#include "record.h"

#ifndef NEOCAND_VERSION
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

const char* const usage_line = "usage: neocand TEXT [DICTIONARY...]\n";

const char* const help_text =
    "usage: neocand [--summary] [--] TEXT [DICTIONARY...]\n"
    "       neocand [--summary] --corpus NAME [--source LABEL] [--date YYYY-MM-DD]\n"
    "               [--] TEXT [DICTIONARY...]\n"
    "       neocand --help | --version\n"
    "\n"
    "Lists every word of a Portuguese text that none of the dictionaries holds\n"
    "(a candidate neologism), each occurrence with its whole line as context.\n"
    "A dictionary is a word list, one entry per line. Each file is read as\n"
    "UTF-8 when it is valid UTF-8, and as Latin-1 (ISO 8859-1) otherwise.\n"
    "\n"
    "Writes beside the text, in its encoding:\n"
    "  TEXT.new           the candidate list: marker, forms, line (tab-separated)\n"
    "  TEXT.html          the candidate table, for a browser\n"
    "  TEXT.summary.tsv   with --summary: one line per distinct candidate, the most\n"
    "                     frequent first, with a dictionary entry one edit away\n"
    "\n"
    "With --corpus NAME, once the reports are in place, the text and its summary\n"
    "are recorded in the SQLite database NAME.db (made when missing), and\n"
    "NAME.summary.tsv, the summary of every text recorded there, is rewritten.\n"
    "\n"
    "Options (only in front of TEXT; -- ends them):\n"
    "  --summary           also write TEXT.summary.tsv\n"
    "  --corpus NAME       record the text in NAME.db, rewrite NAME.summary.tsv\n"
    "  --source LABEL      the text's source in the record (default: the name of\n"
    "                      its directory)\n"
    "  --date YYYY-MM-DD   the text's date in the record (default: the date it\n"
    "                      was last modified, in UTC)\n"
    "  --help              print this text\n"
    "  --version           print the version\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure.\n";

std::string version_text() {
  return std::string("neocand ") + NEOCAND_VERSION + "\n";
}

options parse_options(int argc, char** argv) {
  options o;
  int k = 1;
  for (; k < argc; ++k) {
    std::string_view a = argv[k];
    if (a == "--help") {
      o.help = o.help || !o.version;
    } else if (a == "--version") {
      o.version = o.version || !o.help;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--corpus" || a == "--source" || a == "--date") {
      if (k + 1 >= argc) {
        if (o.usage_error.empty())
          o.usage_error = "neocand: " + std::string(a) + " needs a value\n";
        break;
      }
      std::string value = argv[++k];
      if (a == "--corpus") {
        o.corpus = value;
        if (value.empty() && o.usage_error.empty()) {
          o.usage_error = "neocand: --corpus needs a name\n";
        }
      } else if (a == "--source") {
        o.source = value;
        if (value.empty() && o.usage_error.empty()) {
          o.usage_error = "neocand: --source needs a label\n";
        }
      } else {
        o.date = value;
        if (!is_calendar_date(value) && o.usage_error.empty()) {
          o.usage_error = "neocand: --date " + value + ": not a calendar date (YYYY-MM-DD)\n";
        }
      }
    } else if (a == "--") {
      ++k;
      break;
    } else {
      break;
    }
  }
  if (k < argc) {
    o.has_text = true;
    o.text = argv[k++];
  }
  for (; k < argc; ++k) o.dictionaries.emplace_back(argv[k]);
  if (o.usage_error.empty() && o.corpus.empty() && (!o.source.empty() || !o.date.empty())) {
    o.usage_error = "neocand: --source and --date need --corpus\n";
  }
  return o;
}

}  // namespace neocand
