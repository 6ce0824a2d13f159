// --review-limit N end to end: the review page holds the corpus's first N
// families by spread and says how many it leaves out, while the corpus
// summary lists every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

// The page's data element, between its tags.
std::string page_data(const std::string& page) {
  const std::string tag = "<script type=\"application/json\" id=\"review-data\">";
  const std::size_t at = page.find(tag);
  if (at == std::string::npos) return {};
  const std::size_t from = at + tag.size();
  return page.substr(from, page.find("</script>", from) - from);
}

// The heads of the page's families, in its order: each family is a line
// of the data that starts with its head.
std::vector<std::string> heads(const std::string& data) {
  std::vector<std::string> out;
  const std::string start = "\"candidates\":[";
  std::size_t at = data.find(start);
  if (at == std::string::npos) return out;
  for (at += start.size(); at < data.size() && data.compare(at, 2, "[\"") == 0;) {
    const std::size_t end = data.find('"', at + 2);
    out.push_back(data.substr(at + 2, end - at - 2));
    at = data.find("\n", end);
    if (at == std::string::npos) break;
    ++at;
  }
  return out;
}

std::string left_out(const std::string& data) {
  const std::string key = "\"left_out\":";
  const std::size_t at = data.find(key);
  if (at == std::string::npos) return "(none)";
  return data.substr(at + key.size(), data.find(',', at) - at - key.size());
}

// Three families by spread: blog and resetar in two texts each, then
// tuitada, ten times in one.
void write_corpus(const temp_dir& dir) {
  ASSERT_EQ(run_in(dir, "mkdir j").status, 0);
  write_file(dir / "j/a.txt", "O blog cresceu. Resetei o modem.\n");
  write_file(dir / "j/b.txt", "Resetou o blog.\n");
  std::string burst = "A tuitada";
  for (int k = 1; k < 10; ++k) burst += ", tuitada";
  write_file(dir / "j/c.txt", burst + ".\n");
  write_file(dir / "d", "o\na\ne\ncresceu\nmodem\n");
  write_file(dir / "list", "j/a.txt\nj/b.txt\nj/c.txt\n");
}

// The first N families, in the order of the view, for a corpus run, a run
// of no text and a run of one text; the summary keeps all three.
TEST(ReviewLimit, ThePageHoldsTheFirstFamilies) {
  temp_dir dir;
  write_corpus(dir);
  auto r = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-02", "--review-limit", "2",
                             "--files-from", "list", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  std::string data = page_data(read_file(dir / "c.review.html"));
  EXPECT_EQ(heads(data), (std::vector<std::string>{"blog", "resetar"}));
  EXPECT_EQ(left_out(data), "1");
  const std::string all = "family\nblog\nresetar\ntuitada\n";
  auto families = [&] { return run_in(dir, "cut -f2 c.summary.tsv").console; };
  EXPECT_EQ(families(), all);
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM word_families"), "3\n");

  // A run of no text makes the page again, to its own limit; only the
  // texts of the contexts on the page are listed (not c.txt).
  r = run_neocand(dir, {"--corpus", "c", "--review-limit=1", "--files-from", "/dev/null", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  data = page_data(read_file(dir / "c.review.html"));
  EXPECT_EQ(heads(data), (std::vector<std::string>{"blog"}));
  EXPECT_EQ(left_out(data), "2");
  EXPECT_NE(data.find("/j/a.txt\""), std::string::npos) << data;
  EXPECT_EQ(data.find("/j/c.txt\""), std::string::npos) << data;
  EXPECT_EQ(families(), all);

  // A run of one text: the default limit holds all three, and the limit
  // of the run leaves out as many as it says.
  r = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-02", "j/b.txt", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  data = page_data(read_file(dir / "c.review.html"));
  EXPECT_EQ(heads(data), (std::vector<std::string>{"blog", "resetar", "tuitada"}));
  EXPECT_EQ(left_out(data), "(none)");
  r = run_neocand(dir,
                  {"--corpus", "c", "--date", "2025-01-02", "--review-limit", "2", "j/b.txt", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  data = page_data(read_file(dir / "c.review.html"));
  EXPECT_EQ(heads(data), (std::vector<std::string>{"blog", "resetar"}));
  EXPECT_EQ(left_out(data), "1");
  EXPECT_EQ(families(), all);
}

// The value is a whole number of 1 or more, and the option goes with
// --corpus; a refused run makes nothing.
TEST(ReviewLimit, UsageErrors) {
  const std::string not_a_number = ": not a whole number of families, 1 or more\n";
  struct usage_case {
    std::vector<std::string> args;
    std::string errors;
  };
  const usage_case cases[] = {
      {{"--corpus", "c", "--review-limit", "0", "t"}, "neocand: --review-limit 0" + not_a_number},
      {{"--corpus", "c", "--review-limit", "-1", "t"}, "neocand: --review-limit -1" + not_a_number},
      {{"--corpus", "c", "--review-limit", "+5", "t"}, "neocand: --review-limit +5" + not_a_number},
      {{"--corpus", "c", "--review-limit", "1.5", "t"},
       "neocand: --review-limit 1.5" + not_a_number},
      {{"--corpus", "c", "--review-limit", "2k", "t"}, "neocand: --review-limit 2k" + not_a_number},
      {{"--corpus", "c", "--review-limit", " 5", "t"}, "neocand: --review-limit  5" + not_a_number},
      {{"--corpus", "c", "--review-limit", "", "t"}, "neocand: --review-limit " + not_a_number},
      {{"--corpus", "c", "--review-limit=0x10", "t"},
       "neocand: --review-limit 0x10" + not_a_number},
      // One more than the largest size.
      {{"--corpus", "c", "--review-limit", "18446744073709551616", "t"},
       "neocand: --review-limit 18446744073709551616" + not_a_number},
      {{"--corpus", "c", "--review-limit"}, "neocand: --review-limit needs a number of families\n"},
      {{"--review-limit", "5", "t"}, "neocand: --review-limit needs --corpus\n"},
      {{"--review-limit", "5", "--files-from", "list"}, "neocand: --review-limit needs --corpus\n"},
      {{"--review-limit=5", "--merge-records", "c.db", "b.db"},
       "neocand: --merge-records goes alone\n"},
  };
  for (const usage_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog.\n");
    write_file(dir / "list", "t\n");
    auto before = snapshot(dir);
    std::string command = "\"$NEOCAND\"";
    for (const std::string& a : c.args) command += " " + neocand_test::shell_quote(a);
    auto r = run_in(dir, command);
    EXPECT_EQ(r.status, 1) << command;
    const bool merge = c.args.size() > 1 && c.args[1] == "--merge-records";
    EXPECT_EQ(r.console, merge ? "" : "usage: neocand TEXT [DICTIONARY...]\n") << command;
    EXPECT_EQ(r.errors, c.errors) << command;
    EXPECT_EQ(snapshot(dir), before) << command;
  }
}

}  // namespace
