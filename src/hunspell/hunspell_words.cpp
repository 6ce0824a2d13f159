/*
 * Asks one libhunspell instance about single words, turning Latin-1 into the dictionary's encoding
 * on the way in and its stems back on the way out. Both questions, accepts() and stems(), pass
 * through asked(), and the stems return through answered(). The lazy loader makes one such object
 * for each pair of files at its first get() and lends out pointers to objects it goes on owning.
 */
#include "hunspell_words.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <hunspell/hunspell.hxx>
#include <utility>

#include "encoding.h"
#include "fatal.h"
#include "hunspell_check.h"

namespace neocand {

namespace {

// The library reads a missing file as an empty one; the run fails instead.
void check_opens(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fatal_file("open", path, errno);
  ::close(fd);
}

}  // namespace

hunspell_words::hunspell_words(const std::string& name) {
  std::string base = name;
  // Only the .aff is looked for here: without ./pt_BR.aff, "pt_BR" becomes
  // /usr/share/hunspell/pt_BR, while a name with a '/' is kept as given.
  if (name.find('/') == std::string::npos && ::access((name + ".aff").c_str(), F_OK) != 0) {
    base = std::string(system_hunspell_directory) + "/" + name;
  }
  check_opens(base + ".aff");
  check_opens(base + ".dic");
  instance_ = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
  utf8_ = instance_->get_dict_encoding() == "UTF-8";
}

// utf8_ is read from the instance, so instance_ has to stay declared before it in the class:
// members are initialized in the order of declaration.
hunspell_words::hunspell_words(const std::string& aff, const std::string& dic)
    : instance_(std::make_unique<Hunspell>(aff.c_str(), dic.c_str())),
      utf8_(instance_->get_dict_encoding() == "UTF-8") {}

hunspell_words::~hunspell_words() {
  if (instance_) keep_until_exit(std::move(instance_));
}

std::string hunspell_words::asked(std::string_view word) const {
  // Any dictionary not in UTF-8 is given the Latin-1 bytes, as
  // hunspell_check gives them.
  if (!utf8_) return std::string(word);
  std::string out;
  append_utf8(word, out);
  return out;
}

// The result can be shorter than `words`, so positions in the two do not correspond.
std::vector<std::string> hunspell_words::answered(const std::vector<std::string>& words) const {
  std::vector<std::string> out;
  std::string latin1;
  for (const std::string& w : words) {
    if (!utf8_) {
      out.push_back(w);
    } else if (utf8_to_latin1(w, latin1)) {
      out.push_back(latin1);
    }
  }
  return out;
}

bool hunspell_words::accepts(std::string_view word) {
  return !word.empty() && instance_->spell(asked(word));
}

std::vector<std::string> hunspell_words::stems(std::string_view word) {
  if (word.empty()) return {};
  return answered(instance_->stem(asked(word)));
}

hunspell_words_loading::hunspell_words_loading(
    std::vector<std::pair<std::string, std::string>> files)
    : files_(std::move(files)) {}

hunspell_words_loading::~hunspell_words_loading() = default;

void hunspell_words_loading::load() {
  try {
    for (const auto& [aff, dic] : files_) {
      loaded_.push_back(std::make_unique<hunspell_words>(aff, dic));
    }
  } catch (...) {
    // Kept, not thrown on, so that get() can mark the loading done and give every later caller the
    // same failure without loading again.
    failure_ = std::current_exception();
  }
}

std::vector<hunspell_words*> hunspell_words_loading::get() {
  // Held through the whole loading: a second thread calling meanwhile waits for the dictionaries
  // instead of making its own.
  std::lock_guard<std::mutex> hold(lock_);
  if (!done_) {
    load();
    done_ = true;
  }
  if (failure_) std::rethrow_exception(failure_);
  std::vector<hunspell_words*> out;
  for (const auto& h : loaded_) out.push_back(h.get());
  return out;
}

}  // namespace neocand
