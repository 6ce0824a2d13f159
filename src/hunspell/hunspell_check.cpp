#include "hunspell_check.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <hunspell/hunspell.hxx>

#include "encoding.h"
#include "fatal.h"
#include "run_parallel.h"
#include "test_points.h"
#include "timings.h"

namespace neocand {

namespace {

// Forms a dictionary's thread takes at a time.
constexpr std::size_t asked_at_once = 64;

// When the scan ends, one instance more of a dictionary for every so many
// forms left to ask, up to so many instances: an instance of pt_BR takes
// 0.3 s to load, about as long as asking 20,000 to 30,000 forms. On a 9 MB
// text of 300,000 distinct made-up words, which pt_BR takes 15 us each to
// reject, the scan's phase took 6.1 s with one instance, 1.5 s with eight
// (and 230 MB more).
constexpr std::size_t forms_per_instance = 40000;
constexpr std::size_t most_instances = 8;

// The name under which the library, which opens its files by name, reads
// the file open at `fd`: that very file, whatever the path names by then.
std::string name_of_descriptor(int fd) {
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  return (proc ? "/proc/self/fd/" : "/dev/fd/") + std::to_string(fd);
}

// Opens the file without waiting (a FIFO would wait for a writer), sees
// that it is a regular file that can be read, and returns its descriptor
// with its first bytes (up to `want`) in `head`.
int open_checked(const std::string& path, std::size_t want, std::string& head) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fatal_file("open", path, errno);
  struct stat st;
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  head.assign(want, '\0');
  ssize_t got = 0;
  if (error == 0 && S_ISREG(st.st_mode)) {
    got = ::pread(fd, head.data(), want, 0);
    if (got < 0) error = errno;
  }
  if (error != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error != 0) fatal_file("read", path, error);
    fatal_file_because("read", path, "not a regular file");
  }
  head.resize(static_cast<std::size_t>(got));
  return fd;
}

// Whether the bytes start, after a UTF-8 byte-order mark, with a line that
// is a number, as a .dic starts with the number of its entries.
bool starts_with_count(std::string_view head) {
  if (head.substr(0, utf8_bom.size()) == utf8_bom) head.remove_prefix(utf8_bom.size());
  std::size_t k = 0;
  while (k < head.size() && head[k] >= '0' && head[k] <= '9') ++k;
  if (k == 0) return false;
  return k == head.size() || head[k] == '\n' || head[k] == '\r' || head[k] == ' ' ||
         head[k] == '\t';
}

// While instances of the library are being made, the heaps of the process
// grow 64 MiB at a time. A load makes hundreds of thousands of small
// allocations; with the default pad of 128 KiB, its heap grows in small
// steps, each taking the lock on the address space that the scan's page
// faults take too. Beside the scan of the benchmark corpus (230 MB) pt_BR
// loaded in 0.55 s with a pad of 1 to 4 MiB, 0.48 s with 16 MiB and 0.33 s
// with 64 MiB, as alone; the whole job took 1.19, 1.06 and 0.96 times as
// long as without --hunspell. The larger pad costs memory: that job's
// peak was 1.83 GB instead of 1.65 GB. It is set back once no load is left.
class large_heap_steps {
 public:
  large_heap_steps() {
    std::lock_guard<std::mutex> hold(lock());
    if (loads()++ == 0) set(64 << 20);
  }
  ~large_heap_steps() {
    std::lock_guard<std::mutex> hold(lock());
    if (--loads() == 0) set(128 << 10);
  }
  large_heap_steps(const large_heap_steps&) = delete;
  large_heap_steps& operator=(const large_heap_steps&) = delete;

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static int& loads() {
    static int n = 0;
    return n;
  }
  static void set([[maybe_unused]] int pad) {
#ifdef M_TOP_PAD
    mallopt(M_TOP_PAD, pad);
#endif
  }
};

}  // namespace

// They stay reachable from here, for leak checkers.
void keep_until_exit(std::unique_ptr<Hunspell> instance) {
  static std::mutex lock;
  static auto* kept = new std::vector<std::unique_ptr<Hunspell>>();
  std::lock_guard<std::mutex> hold(lock);
  kept->push_back(std::move(instance));
}

std::unique_ptr<Hunspell> new_instance(const std::string& aff, const std::string& dic) {
  static std::mutex making;
  static bool table_made = false;
  std::unique_lock<std::mutex> alone(making);
  if (table_made) alone.unlock();
  auto instance = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
  if (alone.owns_lock() && instance->get_dict_encoding() == "UTF-8") table_made = true;
  return instance;
}

hunspell_check::hunspell_check() = default;

hunspell_check::dictionary::~dictionary() {
  for (int fd : {aff_fd, dic_fd}) {
    if (fd >= 0) ::close(fd);
  }
}

hunspell_check::~hunspell_check() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  more_forms_.notify_all();
  for (auto& d : dictionaries_) {
    for (std::thread& asker : d->askers) asker.join();
  }
}

std::vector<std::pair<std::string, std::string>> hunspell_check::checked_files() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& d : dictionaries_) out.emplace_back(d->aff, d->dic);
  return out;
}

void hunspell_check::load(const std::string& name) {
  std::string base = name;
  if (name.find('/') == std::string::npos && ::access((name + ".aff").c_str(), F_OK) != 0) {
    base = std::string(system_hunspell_directory) + "/" + name;
  }
  auto d = std::make_unique<dictionary>();
  d->name = base;
  std::string head;
  d->aff_fd = open_checked(base + ".aff", 0, head);
  d->aff = name_of_descriptor(d->aff_fd);
  d->dic_fd = open_checked(base + ".dic", 64, head);
  d->dic = name_of_descriptor(d->dic_fd);
  if (!starts_with_count(head)) {
    fatal_file_because("read", base + ".dic",
                       "not a hunspell dictionary: its first line is not the number of its words");
  }
  dictionary& started = *d;
  dictionaries_.push_back(std::move(d));
  // Where no thread can start, answers() asks on the calling thread.
  try {
    if (test_fault("threads")) throw std::system_error(EAGAIN, std::generic_category());
    started.askers.emplace_back([this, &started] { ask_all(started, true); });
  } catch (const std::system_error&) {
  }
}

void hunspell_check::ask_here(dictionary& d, std::unique_lock<std::mutex>& hold) {
  hold.unlock();
  try {
    if (!d.here) {
      d.here = new_instance(d.aff, d.dic);
      d.loaded = true;
    }
  } catch (...) {
    hold.lock();
    d.failure = std::current_exception();
    return;
  }
  bool utf8 = d.here->get_dict_encoding() == "UTF-8";
  hold.lock();
  std::string word;
  while (d.claimed < forms_.size()) {
    std::size_t k = d.claimed++;
    if (utf8) {
      word.clear();
      append_utf8(forms_[k], word);
    } else {
      word = forms_[k];
    }
    if (d.accepted.size() <= k) d.accepted.resize(k + 1);
    d.accepted[k] = d.here->spell(word) ? 1 : 0;
    ++d.answered;
  }
}

void hunspell_check::ask_all(dictionary& d, bool first) {
  std::unique_ptr<Hunspell> instance;
  bool utf8 = false;
  try {
    auto started = std::chrono::steady_clock::now();
    {
      large_heap_steps loading;
      instance = new_instance(d.aff, d.dic);
      utf8 = instance->get_dict_encoding() == "UTF-8";
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (first) {
      d.load_time = std::chrono::steady_clock::now() - started;
      d.loaded = true;
    }
  } catch (...) {
    std::lock_guard<std::mutex> hold(lock_);
    d.failure = std::current_exception();
    answered_.notify_all();
    return;
  }
  struct keep {
    std::unique_ptr<Hunspell>& instance;
    ~keep() { keep_until_exit(std::move(instance)); }
  } kept{instance};
  std::vector<std::string> batch;
  std::vector<char> verdicts;
  std::string word;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    more_forms_.wait(hold, [&] { return closing_ || d.claimed < forms_.size(); });
    if (d.claimed == forms_.size()) return;
    std::size_t from = d.claimed;
    std::size_t to = std::min(forms_.size(), from + asked_at_once);
    d.claimed = to;
    batch.assign(forms_.begin() + static_cast<std::ptrdiff_t>(from),
                 forms_.begin() + static_cast<std::ptrdiff_t>(to));
    hold.unlock();
    verdicts.clear();
    try {
      for (const std::string& form : batch) {
        // Any other dictionary is given the Latin-1 bytes: right for
        // ISO8859-1 and ISO8859-15, which agree on every word character,
        // and for words of ASCII letters in any 8-bit set.
        if (utf8) {
          word.clear();
          append_utf8(form, word);
        } else {
          word = form;
        }
        verdicts.push_back(instance->spell(word) ? 1 : 0);
      }
    } catch (...) {
      hold.lock();
      d.failure = std::current_exception();
      answered_.notify_all();
      return;
    }
    hold.lock();
    if (d.accepted.size() < to) d.accepted.resize(to);
    std::copy(verdicts.begin(), verdicts.end(),
              d.accepted.begin() + static_cast<std::ptrdiff_t>(from));
    d.answered += to - from;
    answered_.notify_all();
  }
}

void hunspell_check::submit(const std::vector<std::string_view>& forms,
                            std::vector<std::uint32_t>& numbers) {
  if (forms.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::string_view form : forms) {
      auto [at, added] =
          numbers_.try_emplace(std::string(form), static_cast<std::uint32_t>(forms_.size()));
      if (added) forms_.emplace_back(form);
      numbers.push_back(at->second);
    }
  }
  more_forms_.notify_all();
}

std::vector<bool> hunspell_check::answers() {
  std::unique_lock<std::mutex> hold(lock_);
  std::vector<bool> accepted(forms_.size(), false);
  for (auto& d : dictionaries_) {
    // Many forms left: more instances, each the only user of its own, ask
    // them side by side.
    std::size_t left = forms_.size() - d->claimed;
    std::size_t most = std::min({most_instances, std::size_t{usable_cores()}, most_instances_});
    if (d->askers.empty()) ask_here(*d, hold);
    try {
      while (!d->askers.empty() && d->askers.size() < most &&
             left >= forms_per_instance * d->askers.size()) {
        if (test_fault("threads")) throw std::system_error(EAGAIN, std::generic_category());
        d->askers.emplace_back([this, &d = *d] { ask_all(d, false); });
      }
    } catch (const std::system_error&) {
    }
    answered_.wait(hold, [&] { return d->failure || d->answered == forms_.size(); });
    if (d->failure) {
      set_activity(d->name, "loading the hunspell dictionary");
      std::rethrow_exception(d->failure);
    }
    if (d->loaded && !d->reported) {
      report_value(
          "hunspell_load_ms",
          static_cast<unsigned long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(d->load_time).count()));
      d->reported = true;
    }
    report_value("hunspell_instances", d->askers.size());
    for (std::size_t k = 0; k < accepted.size(); ++k) {
      if (d->accepted[k]) accepted[k] = true;
    }
  }
  return accepted;
}

}  // namespace neocand
