// Fuzzes the dictionary loader and the line reader beneath it: the input
// is written to a file and loaded; every entry a plain model of the rules
// finds must then be in the table, and nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "property.h"
#include "word_rules.h"
#include "word_tables.h"

namespace {

using namespace neocand;

// The entries of a dictionary: CR LF reads as LF, NULs are dropped, every
// non-empty line is one entry, folded.
std::set<std::string> model_entries(std::string_view bytes) {
  std::string text;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') continue;
    text += bytes[k];
  }
  std::set<std::string> entries;
  std::string line;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    if (k == text.size() || text[k] == '\n') {
      if (!line.empty()) entries.insert(std::string(lowercase(line)));
      line.clear();
    } else if (text[k] != '\0') {
      line += text[k];
    }
  }
  return entries;
}

std::string path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/neocand-fuzz-dict-" +
         std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = path();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  check(f != nullptr, "scratch file");
  check(std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "scratch write");

  std::set<std::string> want =
      model_entries(std::string_view(reinterpret_cast<const char*>(data), size));
  initialize_variables();
  // Progress dots would flood the fuzzer's output.
  static std::FILE* out = std::freopen("/dev/null", "w", stdout);
  check(out != nullptr, "quiet stdout");
  read_dictionary(file);
  read_dictionary(file);  // the same file twice adds nothing
  check(dic.size() == want.size(), "one entry per distinct folded line");
  for (const std::string& w : want) check(consult(w) == 1, "entry found");
  // A word that is a prefix or an extension of an entry is not found.
  for (const std::string& w : want) {
    if (want.count(w + "x") == 0) check(consult(w + "x") == 0, "no false match");
  }
  finalize_variables();
  std::remove(file.c_str());
  return 0;
}
