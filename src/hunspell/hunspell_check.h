// The hunspell dictionaries of a run (--hunspell) and their answers on the
// written forms of the candidates: the one place that talks to libhunspell.
//
// A form is asked as it is written (its case kept, its accents composed),
// in the dictionary's encoding: hunspell's dictionaries hold names and
// acronyms as they are written, and the library accepts "Casa" and "CASA"
// for an entry "casa" but not "brasil" for "Brasil".
//
// Loading a dictionary takes far longer than asking it about the distinct
// forms of a text (pt_BR: 0.3 s and 37 MB an instance of the library, then
// 9 us a form; the 2.3 MB benchmark text has 7,343 distinct forms). So each
// dictionary is loaded on a thread of its own while the word lists load
// and the text is scanned, and that thread, the only one to use its
// instance (an instance is not safe to share between threads), then asks
// about the forms the scan hands over as the scan goes on. More instances
// of one dictionary would load no faster (four at once took 0.38 s, and
// 146 MB) and would take cores and memory from the scan; answering all
// the forms of the benchmark text takes one instance 65 ms. Only when many
// forms are left to ask at the end of the scan, which then waits, do more
// instances load, on threads of their own, to ask them side by side.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class Hunspell;

namespace neocand {

// Where a hunspell dictionary is looked for when its name has no '/' and
// is not a path from the current directory.
inline constexpr std::string_view system_hunspell_directory = "/usr/share/hunspell";

// Keeps an instance of the library until the process ends: freeing its
// many small allocations takes half as long as loading it (pt_BR: 0.19 s
// after 0.3 s), where the end of the process frees them at once.
void keep_until_exit(std::unique_ptr<Hunspell> instance);

// A new instance of the library for these files. Making the first
// instance that reads UTF-8 fills a table that the library's instances
// share, without a lock (two made at once leaked one, and could read it
// half filled); making the others only counts them. So until one has been
// made, they are made one at a time, whichever thread makes them.
std::unique_ptr<Hunspell> new_instance(const std::string& aff, const std::string& dic);

class hunspell_check {
 public:
  hunspell_check();
  // Waits for the dictionaries' threads.
  ~hunspell_check();
  hunspell_check(const hunspell_check&) = delete;
  hunspell_check& operator=(const hunspell_check&) = delete;

  // Starts loading the dictionary `name`: a path without its extension
  // (DIR/pt_BR reads DIR/pt_BR.aff and DIR/pt_BR.dic), or a name found in
  // the system's directory (pt_BR). Fails the run as for any file when one
  // of the two cannot be opened or read, or the .dic does not start with
  // the number of its entries.
  void load(const std::string& name);
  bool empty() const { return dictionaries_.empty(); }
  // The .aff and .dic of each dictionary loaded, checked and held open, as
  // names of their descriptors: what another instance of it reads, while
  // this object lives.
  std::vector<std::pair<std::string, std::string>> checked_files() const;
  std::size_t size() const { return dictionaries_.size(); }

  // Each dictionary holds its two files open, and each instance of it
  // opens one of them at a time while it loads. At most `most` instances
  // of each are made (at least one), so that they fit within a limit on
  // open files.
  void limit_instances(std::size_t most) { most_instances_ = std::max<std::size_t>(most, 1); }

  // Hands over written forms, in Latin-1, and appends the number of each
  // to `numbers`: forms are numbered from 0 in the order they are first
  // handed over, and each is asked once. Any thread may call it.
  void submit(const std::vector<std::string_view>& forms, std::vector<std::uint32_t>& numbers);

  // Waits for the answers on every form handed over so far: accepted[k]
  // is true when some dictionary accepts form k. Fails the run with the
  // failure of a dictionary's loading (out of memory).
  std::vector<bool> answers();

 private:
  struct dictionary {
    dictionary() = default;
    ~dictionary();
    dictionary(const dictionary&) = delete;
    dictionary& operator=(const dictionary&) = delete;
    std::string name;  // the base path, for messages
    // The two files, checked and held open; the library reads them by the
    // names of these descriptors.
    int aff_fd = -1;
    int dic_fd = -1;
    std::string aff;
    std::string dic;
    // Each with an instance of its own; added to by the calling thread only.
    std::vector<std::thread> askers;
    std::size_t claimed = 0;     // forms an asker has taken
    std::size_t answered = 0;    // of those, the forms answered
    std::vector<char> accepted;  // the answer on each form, by number
    std::exception_ptr failure;
    bool loaded = false;  // the first instance
    // Where no thread could start for it: the instance the calling thread
    // asks in answers().
    std::unique_ptr<Hunspell> here;
    std::chrono::steady_clock::duration load_time{};  // for the timings
    bool reported = false;
  };
  void ask_all(dictionary& d, bool first);
  // Asks, on the calling thread, every form handed over and not yet
  // claimed. Holding `hold`, which it may let go meanwhile.
  void ask_here(dictionary& d, std::unique_lock<std::mutex>& hold);

  std::vector<std::unique_ptr<dictionary>> dictionaries_;
  std::mutex lock_;
  std::condition_variable more_forms_;  // for the dictionaries' threads
  std::condition_variable answered_;    // for answers()
  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::vector<std::string> forms_;  // by number
  bool closing_ = false;
  std::size_t most_instances_ = ~std::size_t{0};
};

}  // namespace neocand
