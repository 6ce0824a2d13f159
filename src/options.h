// The command line: options, then the text, then the dictionaries.
//
// Only the exact arguments --help, --version, --summary, --hunspell and
// --foreign (each of these two with the argument after it) and --, in
// front of the text, are options; every other argument is a path (a text
// named -o still works), and -- ends the options.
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
  std::vector<std::string> hunspell;  // --hunspell DICT, in order
  std::vector<std::string> foreign;   // --foreign LIST, in order
};

options parse_options(int argc, char** argv);

// What --help and --version print, and the line a run without a text
// prints.
extern const char* const help_text;
std::string version_text();
extern const char* const usage_line;

}  // namespace neocand
