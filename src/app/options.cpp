/*
 * Turns the argument vector into one options value and holds the fixed texts for usage, help and
 * version. parse_options() walks the arguments with a single index that option_value() moves past
 * a separate value, stops at the first argument that is no option, and shares out what is left as
 * records, dictionaries or a text. Checks of options against each other come after the walk, since
 * options may stand in any order. Errors are returned as strings in the result and nothing is
 * printed here, so a caller has to look at usage_error and no_such_option before using the rest.
 */
#include "options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "record.h"

#ifndef NEOCAND_VERSION
// Stands in when the build defines no NEOCAND_VERSION; --version then prints "neocand unknown".
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

const char* const usage_line = "usage: neocand TEXT [DICTIONARY...]\n";
const char* const merge_usage_line = "usage: neocand --merge-records INTO.db FROM.db...\n";

// The 20000 in this text is typed out, not taken from default_review_limit, so it does not follow
// a change of that constant.
const char* const help_text =
    "usage: neocand [--summary] [--hunspell DICT]... [--foreign LIST]... [--]\n"
    "               TEXT [DICTIONARY...]\n"
    "       neocand [OPTION]... --files-from LIST [--] [DICTIONARY...]\n"
    "       neocand [OPTION]... --corpus NAME [--source LABEL] [--date YYYY-MM-DD]\n"
    "               [--record-only] [--review-limit N] [--] TEXT [DICTIONARY...]\n"
    "       neocand [--hunspell DICT]... [--foreign LIST]... --corpus NAME\n"
    "               --decisions FILE [--] [DICTIONARY...]\n"
    "       neocand --merge-records INTO.db FROM.db...\n"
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
    "                     and its kind: number, code, fragment, foreign, loan,\n"
    "                     name, inflection, variant or typo; its family and\n"
    "                     formation\n"
    "\n"
    "With --corpus NAME, once a text's reports are in place, the text and its\n"
    "summary are recorded in the SQLite database NAME.db (made when missing), and\n"
    "NAME.summary.tsv, the summary of every text recorded there, is rewritten.\n"
    "With --record-only as well, nothing at all is written beside the texts.\n"
    "\n"
    "Options (only in front of TEXT; -- ends them; in TEXT's place an argument that\n"
    "starts with -- and names no file is refused as no such option):\n"
    "  --summary             also write TEXT.summary.tsv\n"
    "  --compounds           leave out only verb forms with hyphenated pronouns\n"
    "                        (disse-lhe, dar-te-ei), not compounds whose later\n"
    "                        part starts like a pronoun (bem-amado, sem-terra)\n"
    "  --hunspell DICT       a hunspell dictionary: a word it accepts, as written,\n"
    "                        is no candidate; DICT is a path without .aff and\n"
    "                        .dic, or a name (pt_BR, pt_PT) found here or in\n"
    "                        /usr/share/hunspell; repeatable\n"
    "  --foreign LIST        a word list of another language: in the summary, a\n"
    "                        candidate it holds or spelled like its words is of\n"
    "                        kind foreign, and stays a candidate; repeatable\n"
    "  --files-from LIST     a corpus: the texts that LIST names, one a line\n"
    "                        (- for standard input), each with its reports;\n"
    "                        every path given is a dictionary\n"
    "  --files0-from LIST    the same, the names separated by NUL bytes\n"
    "  --corpus NAME         record the texts in NAME.db, rewrite NAME.summary.tsv\n"
    "                        and NAME.review.html\n"
    "  --record-only         with --corpus: scan and record the texts, and write\n"
    "                        nothing beside them (no reports, no lock)\n"
    "  --review-limit N      with --corpus: the review page holds the first N\n"
    "                        families by spread (20000 by default) and says how\n"
    "                        many it leaves out; the corpus summary lists all\n"
    "  --source LABEL        the texts' source in the record (by default the name\n"
    "                        of each text's directory)\n"
    "  --date YYYY-MM-DD     the texts' date in the record (by default the date\n"
    "                        each was last changed, in UTC)\n"
    "  --decisions FILE      with --corpus and no text: record in NAME.db the\n"
    "                        decisions of FILE, the review page's decisions.tsv\n"
    "                        (- for standard input), all or none, and rewrite\n"
    "                        NAME.summary.tsv and NAME.review.html; every path\n"
    "                        given is a dictionary\n"
    "  --merge-records INTO.db FROM.db...\n"
    "                        merge the records FROM.db (of --corpus runs on other\n"
    "                        machines) into the record INTO.db, each in one\n"
    "                        transaction; a text recorded in both keeps its\n"
    "                        latest recording\n"
    "  --help                print this text\n"
    "  --version             print the version\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure.\n";

std::string version_text() {
  // Starts from a std::string because two string literals cannot be joined with +.
  return std::string("neocand ") + NEOCAND_VERSION + "\n";
}

namespace {

// The value of the option `name` at argv[k]: joined to it after '=', or
// the next argument (k then moves past it). False when it has none.
bool option_value(std::string_view name, int argc, char** argv, int& k, std::string& value) {
  // The joined form is tried first. For "--date=2020-01-31" the name has 6 characters, position 6
  // holds '=', and the value starts at 7. An empty value ("--date=") still counts as found, so
  // callers that need one check for it themselves.
  std::string_view a = argv[k];
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  // The next argument is taken whatever it looks like: "--corpus --summary" names a corpus
  // "--summary". At the last argument there is nothing to take and k stays where it was.
  if (a != name || k + 1 >= argc) return false;
  value = argv[++k];
  return true;
}

// An argument in the text's place that looks like an option but is none:
// it starts with --, and no file has its name (a text named --x is still
// read, and -- before it says it is one).
bool is_mistyped_option(const char* a) {
  std::string_view v = a;
  if (v.size() <= 2 || v.substr(0, 2) != "--") return false;
  struct stat st {};
  // lstat does not follow links, so a dangling link named --x counts as a file. Only errors that
  // say the name does not exist make it a mistyped option; on another one, such as a directory
  // that may not be searched, the argument stays a path and opening it can report the reason.
  return ::lstat(a, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// True for the bare name or the name followed by '='. The '=' test keeps a longer word such as
// "--corpuses" from passing as --corpus.
bool is_option(std::string_view a, std::string_view name) {
  return a == name ||
         (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=');
}

// A whole number of 1 or more, written in decimal digits alone, that fits.
bool parse_count(std::string_view s, std::size_t& n) {
  // On each false return n is left untouched, so the caller's default survives a refused value.
  if (s.empty()) return false;
  std::size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tested before the multiplication, which would wrap round silently. With a 64-bit size_t,
    // 1844674407370955161 followed by 5 gives exactly SIZE_MAX and passes; followed by 6 the bound
    // drops to 1844674407370955160 and the number is refused.
    if (v > (SIZE_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // Catches "0" and "000" alike, which pass the digit test.
  if (v == 0) return false;
  n = v;
  return true;
}

}  // namespace

// An error met during the walk returns at once, with the paths not yet shared out; the options
// read up to there stay set in the result.
options parse_options(int argc, char** argv) {
  options o;
  int k = 1;
  int lists = 0;
  for (; k < argc; ++k) {
    std::string_view a = argv[k];
    if (a == "--help") {
      // The first of --help and --version wins: after --version, this leaves help false, and the
      // other branch does the same in reverse. The two are therefore not both true.
      o.help = o.help || !o.version;
    } else if (a == "--version") {
      o.version = o.version || !o.help;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--record-only") {
      o.record_only = true;
    } else if (a == "--compounds") {
      o.compounds = true;
    } else if (is_option(a, "--files-from") || is_option(a, "--files0-from")) {
      std::string_view name = is_option(a, "--files-from") ? "--files-from" : "--files0-from";
      // Counted, as a second list overwrites the first in text_list; the count is what lets the
      // checks after the walk refuse it.
      ++lists;
      if (!option_value(name, argc, argv, k, o.text_list)) {
        o.usage_error = "neocand: " + std::string(name) + " needs the file that lists the texts\n";
        return o;
      }
      o.has_text_list = true;
      o.text_list_separator =
          name == "--files-from" ? list_separator::line_feed : list_separator::nul;
    } else if (is_option(a, "--corpus") || is_option(a, "--source") || is_option(a, "--date")) {
      std::string_view name = is_option(a, "--corpus")   ? "--corpus"
                              : is_option(a, "--source") ? "--source"
                                                         : "--date";
      std::string value;
      if (!option_value(name, argc, argv, k, value)) {
        o.usage_error = "neocand: " + std::string(name) + " needs a value\n";
        return o;
      }
      if (name == "--corpus") {
        o.corpus = value;
        // An empty name has to be refused here, because further down an empty corpus means that
        // --corpus was not given. The same holds for the source and the date.
        if (value.empty()) o.usage_error = "neocand: --corpus needs a name\n";
      } else if (name == "--source") {
        o.source = value;
        if (value.empty()) o.usage_error = "neocand: --source needs a label\n";
      } else {
        o.date = value;
        if (!is_calendar_date(value)) {
          o.usage_error = "neocand: --date " + value + ": not a calendar date (YYYY-MM-DD)\n";
        }
      }
      if (!o.usage_error.empty()) return o;
    } else if (is_option(a, "--review-limit")) {
      std::string value;
      if (!option_value("--review-limit", argc, argv, k, value)) {
        o.usage_error = "neocand: --review-limit needs a number of families\n";
        return o;
      }
      // Kept apart from the number, since giving the default value explicitly could not be told
      // from giving none.
      o.has_review_limit = true;
      if (!parse_count(value, o.review_limit)) {
        o.usage_error =
            "neocand: --review-limit " + value + ": not a whole number of families, 1 or more\n";
        return o;
      }
    } else if (is_option(a, "--decisions")) {
      if (!option_value("--decisions", argc, argv, k, o.decisions)) {
        o.usage_error = "neocand: --decisions needs the file of decisions\n";
        return o;
      }
      // A flag of its own, because option_value() accepts "--decisions=" and leaves the string
      // empty.
      o.has_decisions = true;
    } else if (is_option(a, "--hunspell") || is_option(a, "--foreign")) {
      std::string_view name = is_option(a, "--hunspell") ? "--hunspell" : "--foreign";
      std::string value;
      if (!option_value(name, argc, argv, k, value)) {
        o.usage_error = "neocand: " + std::string(name) +
                        (name == "--hunspell" ? " needs a dictionary\n" : " needs a word list\n");
        return o;
      }
      (name == "--hunspell" ? o.hunspell : o.foreign).push_back(value);
    } else if (a == "--merge-records") {
      o.merge_records = true;
      // Steps past --merge-records and ends the walk, so that even an argument after it that looks
      // like an option is taken as a record.
      ++k;
      break;
    } else if (a == "--") {
      ++k;
      break;
    } else {
      // Reached only by an argument that no branch above took. After "--" the walk has already
      // ended, so a path given there is not tested.
      if (is_mistyped_option(argv[k])) {
        o.no_such_option = "neocand: " + std::string(a) + ": no such option (see neocand --help)\n";
        return o;
      }
      break;
    }
  }
  // Settled before the other modes, as argv from k on means records here. Options in front of
  // --merge-records were read as usual and are refused now; those after it are already among the
  // records.
  if (o.merge_records) {
    o.records.assign(argv + k, argv + argc);
    if (o.summary || o.compounds || lists > 0 || !o.hunspell.empty() || !o.foreign.empty() ||
        !o.corpus.empty() || !o.source.empty() || !o.date.empty() || o.record_only ||
        o.has_review_limit || o.has_decisions) {
      o.usage_error = "neocand: --merge-records goes alone\n";
    } else if (o.records.size() < 2) {
      // At least two are needed: the record merged into and one to merge from.
      o.usage_error = merge_usage_line;
    }
    return o;
  }
  if (o.has_decisions) {
    // A run of its own, with no text: every path is a word list.
    o.dictionaries.assign(argv + k, argv + argc);
    // --review-limit is missing from the refused options on purpose of use: the run rewrites the
    // review page and passes the limit on to it.
    if (o.corpus.empty()) {
      o.usage_error = "neocand: --decisions needs --corpus\n";
    } else if (o.summary || o.compounds || lists > 0 || !o.source.empty() || !o.date.empty() ||
               o.record_only) {
      o.usage_error =
          "neocand: --decisions goes with --corpus, --hunspell, --foreign and word lists only\n";
    }
    return o;
  }
  // Both options share one counter, so --files-from twice and one of each are refused alike.
  if (lists > 1) {
    o.usage_error = "neocand: --files-from and --files0-from go alone, once\n";
    return o;
  }
  // Takes the first path as the text and moves k past it, so the loop below starts at the
  // dictionaries. With a list k stays, and the first path is a dictionary too. With no path at all
  // has_text stays false and no usage error is set here.
  if (k < argc && !o.has_text_list) {
    o.has_text = true;
    o.text = argv[k++];
  }
  for (; k < argc; ++k) o.dictionaries.emplace_back(argv[k]);
  // One chain, so only the first conflict is reported: --source with --record-only and no --corpus
  // gives the message about --source and --date.
  if (o.corpus.empty() && (!o.source.empty() || !o.date.empty())) {
    o.usage_error = "neocand: --source and --date need --corpus\n";
  } else if (o.corpus.empty() && o.record_only) {
    o.usage_error = "neocand: --record-only needs --corpus\n";
  } else if (o.corpus.empty() && o.has_review_limit) {
    // The review page is the corpus's.
    o.usage_error = "neocand: --review-limit needs --corpus\n";
  } else if (o.record_only && o.summary) {
    // TEXT.summary.tsv goes beside the text; the record holds the summary.
    o.usage_error = "neocand: --record-only writes nothing beside the texts; leave out --summary\n";
  }
  return o;
}

}  // namespace neocand
