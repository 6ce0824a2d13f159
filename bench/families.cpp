// The cost of grouping a corpus's candidates into word families: made-up
// distinct candidates (stems with plural, gender and verb endings, so that
// families form), grouped against word lists, timed on one thread.
//
//   g++ -O2 -std=c++20 -Isrc/base -Isrc/words -Isrc/text -Isrc/summary
//     -Isrc/hunspell -o families bench/families.cpp
//     build/src/libneocand_{summary,hunspell,words,text,base}.a
//     build/src/CMakeFiles/neocand_no_test_points.dir/base/test_points.cpp.o
//     $(pkg-config --libs hunspell) -pthread
//   (one command line, after a build in build/), then
//   ./families [CANDIDATES [LIST...]]
//
// CANDIDATES defaults to 300000. Each LIST is a Latin-1 word list, one
// word a line, folded as it is read (iconv -f UTF-8 -t LATIN1
// /usr/share/dict/brazilian);
// without any, a made-up list of 500,000 words, some of them the
// candidates' lemmas, stands for them.
#include "families.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "word_rules.h"
#include "word_set.h"

namespace {

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t wanted = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300000;
  std::mt19937_64 random(12345);
  const std::string letters = "abcdefghijlmnoprstuvxz";
  auto stem = [&] {
    std::string s;
    std::size_t n = 4 + random() % 6;
    for (std::size_t k = 0; k < n; ++k) s += letters[random() % letters.size()];
    return s;
  };
  // Endings as a corpus's candidates have them: most bare, the others
  // inflected; in Latin-1.
  const std::vector<std::string> endings = {"",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "s",
                                            "es",
                                            "a",
                                            "as",
                                            "o",
                                            "os",
                                            "ar",
                                            "ando",
                                            "ado",
                                            "ada",
                                            "ados",
                                            "ou",
                                            "aram",
                                            "ava",
                                            "aria",
                                            "em",
                                            "e",
                                            "am",
                                            "ido",
                                            "\xE7\xE3o",
                                            "mente",
                                            "ismo",
                                            "ista",
                                            "eiro",
                                            "ora",
                                            "oras",
                                            "ei",
                                            "aste",
                                            "\xF5"
                                            "es",
                                            "ia",
                                            "ias"};
  neocand::word_set lists;
  for (int k = 2; k < argc; ++k) {
    std::ifstream in(argv[k], std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      for (char& c : line) c = neocand::minuscula(c);
      if (!line.empty()) lists.insert(line);
    }
  }
  std::vector<std::string> stems(wanted / 3);
  for (std::string& s : stems) s = stem();
  if (argc <= 2) {
    for (std::size_t k = 0; k < 500000; ++k) {
      lists.insert(k % 4 == 0 ? stems[k % stems.size()] + "ar" : stem());
    }
  }
  std::unordered_set<std::string> seen;
  std::vector<std::string> made;
  while (made.size() < wanted) {
    std::string w = stems[random() % stems.size()] + endings[random() % endings.size()];
    if (!lists.contains(w) && seen.insert(w).second) made.push_back(w);
  }
  std::vector<std::string_view> candidates(made.begin(), made.end());

  long before = peak_kib();
  auto start = std::chrono::steady_clock::now();
  neocand::word_families f = neocand::find_families(candidates, lists);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t listed = 0;
  for (bool b : f.head_listed) listed += b;
  std::printf("%zu candidates, %zu list words: %zu families (%zu headed by a listed word)\n",
              candidates.size(), lists.size(), f.heads.size(), listed);
  std::printf("%.0f ms, %.2f us a candidate; peak memory %+ld MiB\n", seconds * 1000,
              seconds * 1e6 / static_cast<double>(candidates.size()), (peak_kib() - before) / 1024);
  return 0;
}
