// The command line: options, then the text, then the dictionaries.
//
// Only the exact arguments --help, --version, --summary, --compounds,
// --hunspell, --foreign, --files-from, --files0-from, --corpus,
// --record-only, --source, --date, --review-limit, --decisions and --, in
// front of the text, are options; every other argument is a path (a text
// named -o still works), and -- ends the options. An option's value
// follows it (--files-from LIST) or is joined to it (--files-from=LIST).
// With --files-from, --files0-from or --decisions every path is a
// dictionary. In the
// text's place (the first argument that is no option, before any --), an
// argument that starts with -- and names no file is a mistyped option.
// --merge-records goes alone, and every argument after it is a record.
#pragma once

#include <string>
#include <vector>

#include "review_page.h"
#include "text_list.h"

namespace neocand {

struct options {
  bool help = false;
  bool version = false;
  bool summary = false;
  // --compounds: only verb forms with hyphenated pronouns are left out,
  // not every token with a later part that starts like one
  // (excluded_keeping_compounds).
  bool compounds = false;
  bool has_text = false;
  std::string text;
  // A corpus run: the file that lists its texts, and how.
  bool has_text_list = false;
  std::string text_list;
  list_separator text_list_separator = list_separator::line_feed;
  std::vector<std::string> dictionaries;
  std::vector<std::string> hunspell;  // --hunspell DICT, in order
  std::vector<std::string> foreign;   // --foreign LIST, in order
  // --corpus NAME: record the texts in NAME.db and rewrite
  // NAME.summary.tsv; --source and --date say what to record them under
  // (empty: each text's directory's name and modification date).
  std::string corpus;
  std::string source;
  std::string date;
  // --record-only: with --corpus, the texts are scanned and recorded and
  // nothing is written beside them (no report, no lock).
  bool record_only = false;
  // --review-limit N: the most families the review page holds (N >= 1).
  bool has_review_limit = false;
  std::size_t review_limit = default_review_limit;
  // --decisions FILE: with --corpus, record the decisions of FILE (a
  // decisions.tsv, - for standard input) in NAME.db; no text, and every
  // path given is a word list.
  bool has_decisions = false;
  std::string decisions;
  // --merge-records INTO FROM...: the records, INTO first.
  bool merge_records = false;
  std::vector<std::string> records;
  // What is wrong with the command line, as a line for standard error;
  // empty when nothing is.
  std::string usage_error;
  // The argument in the text's place that looks like an option and is
  // none, nor a file; the run then ends before anything else.
  std::string no_such_option;
};

options parse_options(int argc, char** argv);

// What --help and --version print, the line a run without a text prints,
// and the one --merge-records without two records prints.
extern const char* const help_text;
std::string version_text();
extern const char* const usage_line;
extern const char* const merge_usage_line;

}  // namespace neocand
