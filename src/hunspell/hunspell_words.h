// One hunspell dictionary asked about a few words at a time, on the
// calling thread: what a rule that looks at the parts of a candidate needs
// (is this base a word? what is its stem?), where hunspell_check answers
// every form of a text on threads of its own.
//
// Words are given and returned in folded Latin-1; the dictionary is asked
// them in its own encoding. An instance of the library is not safe to
// share between threads: each thread that asks needs its own.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Hunspell;

namespace neocand {

class hunspell_words {
 public:
  // Loads the dictionary `name`, found as --hunspell finds it: a path
  // without its extension, or a name in the current directory or the
  // system's directory. Fails the run as for any file when the .aff or the
  // .dic cannot be opened.
  explicit hunspell_words(const std::string& name);
  // Loads the dictionary of these two files, which are known to be there
  // (hunspell_check::checked_files).
  hunspell_words(const std::string& aff, const std::string& dic);
  ~hunspell_words();
  hunspell_words(const hunspell_words&) = delete;
  hunspell_words& operator=(const hunspell_words&) = delete;

  // Whether the dictionary accepts the word.
  bool accepts(std::string_view word);
  // The entries the dictionary derives the word from, as its affix rules
  // tell (stem: "referências" gives "referência"), in the library's order;
  // empty for a word it does not accept. A stem outside Latin-1 is left out.
  std::vector<std::string> stems(std::string_view word);

 private:
  std::string asked(std::string_view word) const;
  std::vector<std::string> answered(const std::vector<std::string>& words) const;

  std::unique_ptr<Hunspell> instance_;
  bool utf8_ = false;
};

// Dictionaries loaded as hunspell_words once, on their first use: an
// instance takes far longer to load than the few words a run asks it
// (pt_BR: 0.3 s and 37 MB). It is made while no other instance of the
// library is asked: one made beside hunspell_check's instances answering
// the scan's forms now and then left those accepting nothing.
class hunspell_words_loading {
 public:
  // The dictionaries of these .aff and .dic files (as
  // hunspell_check::checked_files names them), not yet loaded.
  explicit hunspell_words_loading(std::vector<std::pair<std::string, std::string>> files);
  ~hunspell_words_loading();
  hunspell_words_loading(const hunspell_words_loading&) = delete;
  hunspell_words_loading& operator=(const hunspell_words_loading&) = delete;

  // The dictionaries, in the order of their files, loaded on the first
  // call; fails the run as their loading failed. Any thread may call it;
  // they stay until this object goes.
  std::vector<hunspell_words*> get();

 private:
  void load();
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::unique_ptr<hunspell_words>> loaded_;
  std::exception_ptr failure_;
  std::mutex lock_;
  bool done_ = false;
};

}  // namespace neocand
