/*
 * Checks a set of words that compares them byte for byte, from growth and clearing to cached
 * lookups and insertion on several threads. An insertion returns 1 only when the word was not
 * there yet, so the sum of these results can be held against the set's size. A reader is built on
 * a set and takes each word together with its hash; its answers must match the set's own. In the
 * threaded case room is reserved first, each thread then inserts through its own inserter, and the
 * totals are read after the joins.
 */
#include "word_set.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace neocand {
namespace {

TEST(WordSet, InsertContainsAndGrowth) {
  word_set set;
  EXPECT_EQ(set.contains("casa"), 0);
  EXPECT_EQ(set.insert("casa"), 1);
  EXPECT_EQ(set.insert("casa"), 0);
  EXPECT_EQ(set.contains("casa"), 1);
  EXPECT_EQ(set.contains("Casa"), 0);  // exact bytes
  EXPECT_EQ(set.contains("cas"), 0);
  EXPECT_EQ(set.contains("casas"), 0);
  // Anagrams, the empty word, high bytes and words bigger than a block.
  std::vector<std::string> words = {"ab",
                                    "ba",
                                    "",
                                    "\xE9",
                                    "\xE0",
                                    std::string(300000, 'x'),
                                    std::string(300001, 'x'),
                                    std::string(1 << 21, '\xFF')};
  for (int k = 0; k < 200000; ++k) words.push_back("w" + std::to_string(k));
  // The words are all distinct and none is "casa", so each insertion must return 1, and the size
  // ends one above the list's.
  for (const std::string& w : words) EXPECT_EQ(set.insert(w), 1) << w.size();
  for (const std::string& w : words) EXPECT_EQ(set.contains(w), 1) << w.size();
  EXPECT_EQ(set.size(), words.size() + 1);
  EXPECT_EQ(set.contains(std::string(299999, 'x')), 0);
  EXPECT_EQ(set.contains("w200000"), 0);
  std::size_t seen = 0;
  set.for_each([&](std::string_view) { ++seen; });
  EXPECT_EQ(seen, set.size());
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.contains("casa"), 0);
  EXPECT_EQ(set.memory_bytes(), 0u);
}

// A reader's caches answer for the set as it is now: a word added after a
// lookup is found by the next one, whatever the cache its length uses.
TEST(WordLookup, SeesWordsAddedAfterALookup) {
  // Lengths 1, 8, 9, 14 and 15, each tried on a fresh set.
  const std::string lengths[] = {"a", "abcdefgh", "abcdefghi", "abcdefghijklmn", "abcdefghijklmno"};
  for (const std::string& word : lengths) {
    word_set set;
    set.insert("other");
    word_lookup reader(set);
    std::uint64_t hash = hash_word(word);
    EXPECT_EQ(reader.contains(word, hash), 0) << word.size();
    EXPECT_EQ(reader.contains(word, hash), 0) << word.size();  // from the cache now
    set.insert(word);
    EXPECT_EQ(reader.contains(word, hash), 1) << word.size();
  }
}

TEST(WordLookup, AnswersAgainAndAgainLikeTheSet) {
  word_set set;
  for (int k = 0; k < 3000; ++k) set.insert("w" + std::to_string(k));
  word_lookup reader(set);
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 6000; k += 7) {
      // Only the first form can be in the set, and only while k is below 3000. The later rounds
      // repeat the same hits and misses.
      for (std::string w :
           {"w" + std::to_string(k), "v" + std::to_string(k), "w" + std::to_string(k) + "-abcdefgh",
            "w" + std::to_string(k) + "-abcdefghijklmnop"}) {
        ASSERT_EQ(reader.contains(w, hash_word(w)), set.contains(w)) << w;
      }
    }
  }
}

TEST(WordSet, InsertersOnManyThreadsAddEachWordOnce) {
  word_set set;
  // Enough words before that making room moves them on several threads.
  for (int k = 0; k < 150000; ++k) set.insert("before" + std::to_string(k));
  constexpr int threads = 8;
  constexpr int per_thread = 40000;
  set.reserve(threads * per_thread, 4);
  for (int k = 0; k < 150000; k += 999) ASSERT_EQ(set.contains("before" + std::to_string(k)), 1);
  // One slot per thread, so counting needs no lock.
  std::vector<int> added(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      word_set::inserter in(set);
      // Half the words are every thread's, half its own; a long one too.
      for (int k = 0; k < per_thread; ++k) {
        std::string w = k % 2 == 0 ? "shared" + std::to_string(k)
                                   : "t" + std::to_string(t) + "-" + std::to_string(k);
        // As 7 is odd, this replaces one of the thread's own words; t % 2 gives two long words,
        // each offered by four threads.
        if (k == 7) w = std::string(200000, static_cast<char>('a' + t % 2));
        added[t] += in.insert(w, hash_word(w));
      }
    });
  }
  for (std::thread& th : pool) th.join();
  int total = 0;
  for (int a : added) total += a;
  EXPECT_EQ(set.size(), static_cast<std::size_t>(total) + 150000);
  // 150000 earlier words, 20000 shared, 8 * 19999 own and 2 long ones: 329994.
  EXPECT_EQ(set.size(), 150000u + per_thread / 2 + threads * (per_thread / 2 - 1) + 2);
  EXPECT_EQ(set.contains("shared0"), 1);
  EXPECT_EQ(set.contains("t3-1"), 1);
  // Even numbers went in only under the shared name.
  EXPECT_EQ(set.contains("t3-0"), 0);
  EXPECT_EQ(set.contains(std::string(200000, 'b')), 1);
}

}  // namespace
}  // namespace neocand
