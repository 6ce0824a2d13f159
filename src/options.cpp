/*
 * Turns the arguments into an options value in one pass from left to right: options first, then
 * the text, then the dictionaries. It opens no file and reports no error; a missing text shows as
 * has_text left false.
 */
#include "options.h"

#include <string_view>

#ifndef NEOCAND_VERSION
// Stands in where the build defines no version, so that --version still prints a line.
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

const char* const usage_line = "usage: neocand TEXT [DICTIONARY...]\n";

const char* const help_text =
    "usage: neocand [--summary] [--hunspell DICT]... [--foreign LIST]... [--]\n"
    "               TEXT [DICTIONARY...]\n"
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
    "                     and its kind: number, code, foreign, name or typo\n"
    "\n"
    "Options (only in front of TEXT; -- ends them):\n"
    "  --summary         also write TEXT.summary.tsv\n"
    "  --hunspell DICT   a hunspell dictionary: a word it accepts, as written, is\n"
    "                    no candidate; DICT is a path without .aff and .dic, or a\n"
    "                    name (pt_BR, pt_PT) found here or in /usr/share/hunspell;\n"
    "                    repeatable\n"
    "  --foreign LIST    a word list of another language: in the summary, a\n"
    "                    candidate it holds or spelled like its words is of kind\n"
    "                    foreign, and stays a candidate; repeatable\n"
    "  --help            print this text\n"
    "  --version         print the version\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure.\n";

std::string version_text() {
  return std::string("neocand ") + NEOCAND_VERSION + "\n";
}

options parse_options(int argc, char** argv) {
  options o;
  int k = 1;
  for (; k < argc; ++k) {
    // The view makes == compare characters; two char pointers would compare addresses.
    std::string_view a = argv[k];
    if (a == "--help") {
      // The first of --help and --version wins: after "--version --help", version is true and help
      // stays false.
      o.help = o.help || !o.version;
    } else if (a == "--version") {
      o.version = o.version || !o.help;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--hunspell" || a == "--foreign") {
      // Without its argument, there is no text either.
      if (k + 1 == argc) return o;
      (a == "--hunspell" ? o.hunspell : o.foreign).emplace_back(argv[++k]);
    } else if (a == "--") {
      // What follows is the text even when it is spelled like an option, as in "-- --help".
      ++k;
      break;
    } else {
      // The first argument that is no option ends the loop without being consumed, so k still
      // points at the text. In "a.txt --summary", the second argument is therefore a dictionary.
      break;
    }
  }
  if (k < argc) {
    // Tells a missing text from one given as an empty argument.
    o.has_text = true;
    o.text = argv[k++];
  }
  for (; k < argc; ++k) o.dictionaries.emplace_back(argv[k]);
  return o;
}

}  // namespace neocand
