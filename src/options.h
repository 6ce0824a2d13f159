// The command line: options, then the text, then the dictionaries.
//
// Only the exact arguments --help, --version, --summary, --corpus NAME,
// --source LABEL, --date YYYY-MM-DD and --, in front of the text, are
// options; every other argument is a path (a text named -o still works),
// and -- ends the options.
#pragma once

#include <string>
#include <vector>

namespace neocand {

struct options {
  bool help = false;
  bool version = false;
  bool summary = false;
  bool has_text = false;
  std::string text;
  std::vector<std::string> dictionaries;
  // --corpus NAME: record the text in NAME.db and rewrite NAME.summary.tsv;
  // --source and --date say what to record it under (empty: the text's
  // directory's name and modification date).
  std::string corpus;
  std::string source;
  std::string date;
  // Why the command line is wrong ("neocand: ...\n"), or empty.
  std::string usage_error;
};

options parse_options(int argc, char** argv);

// What --help and --version print, and the line a run without a text
// prints.
extern const char* const help_text;
std::string version_text();
extern const char* const usage_line;

}  // namespace neocand
