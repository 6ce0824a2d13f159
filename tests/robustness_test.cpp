// Faults and inputs of every shape and size, on the built binary: each run
// either completes with well-formed reports and status 0, or stops with
// status 1 and a message naming the file, leaving its inputs untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report_lines.h"
#include "test_util.h"
#include "word_rules.h"

namespace {

using neocand_test::exists;
using neocand_test::is_regular_file;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string& head = neocand_test::console_head;
const std::string& scan = neocand_test::console_scan;

std::vector<std::string_view> lines_of(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    EXPECT_NE(lf, std::string_view::npos) << "report ends without a line feed";
    if (lf == std::string_view::npos) break;
    lines.push_back(rest.substr(0, lf));
    rest = rest.substr(lf + 1);
  }
  return lines;
}

// `n` pseudo-random numbers (xorshift64), each made into a byte by `pick`.
template <class Pick>
std::string pseudo_random_bytes(std::size_t n, Pick pick) {
  std::string bytes;
  bytes.reserve(n);
  std::uint64_t state = 88172645463325252ull;
  for (std::size_t k = 0; k < n; ++k) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes += pick(state);
  }
  return bytes;
}

// The occurrence count from the console's last line.
long occurrences_in(const std::string& console) {
  std::size_t at = console.rfind("done!\n\n");
  if (at == std::string::npos) return -1;
  return std::stol(console.substr(at + 7));
}

// Both reports of a complete run: one line per occurrence, sorted in byte
// order, each well formed.
void expect_well_formed_reports(const std::string& text_path, long occurrences) {
  std::string list = read_file(text_path + ".new");
  std::string table = read_file(text_path + ".html");
  std::vector<std::string_view> list_lines = lines_of(list);
  std::vector<std::string_view> table_lines = lines_of(table);
  ASSERT_EQ(static_cast<long>(list_lines.size()), occurrences);
  ASSERT_EQ(static_cast<long>(table_lines.size()), occurrences + 2);
  EXPECT_TRUE(std::is_sorted(list_lines.begin(), list_lines.end()));
  EXPECT_TRUE(std::is_sorted(table_lines.begin() + 1, table_lines.end() - 1));
  EXPECT_EQ(std::string(table_lines.front()) + "\n", neocand::table_first_line);
  EXPECT_EQ(std::string(table_lines.back()) + "\n", neocand::table_last_line);
  for (std::string_view line : list_lines) {
    ASSERT_GE(line.size(), 2u);
    std::size_t slash = line.find('/');
    std::size_t tabs = line.find("\t\t\t");
    ASSERT_TRUE(slash != std::string_view::npos && tabs != std::string_view::npos && slash < tabs)
        << line.substr(0, 80);
    std::string_view folded = line.substr(2, slash - 2);
    std::string_view written = line.substr(slash + 1, tabs - slash - 1);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(line[0], neocand::has_capital(written) ? '?' : '!');
    std::string written_folded(written.size(), '\0');
    neocand::fold_word(written, written_folded.data());
    EXPECT_EQ(written_folded, folded);
    for (char c : written) EXPECT_TRUE(neocand::is_letter(c));
    std::string mark = "<" + std::string(written) + ">";
    EXPECT_NE(line.find(mark, tabs + 3), std::string_view::npos) << line.substr(0, 80);
  }
  for (std::size_t k = 1; k + 1 < table_lines.size(); ++k) {
    std::string_view row = table_lines[k];
    EXPECT_EQ(row.substr(0, 20), "<tr><td width=\"20%\">");
    EXPECT_EQ(row.substr(row.size() - 10), "</td></tr>");
  }
}

TEST(Robustness, InputsAreNeverWrittenAndReportsGoOnlyToTheirNames) {
  struct run_case {
    const char* name;
    std::string command;
    int status;
    std::set<std::string> added;
  };
  const run_case cases[] = {
      {"success", "\"$NEOCAND\" t d1 d2", 0, {"t.new", "t.html"}},
      {"missing dictionary", "\"$NEOCAND\" t d1 none d2", 1, {}},
      {"dictionary is a directory", "mkdir dd && \"$NEOCAND\" t d1 dd", 1, {"dd"}},
      {"file size limit", "ulimit -f 1; \"$NEOCAND\" t d1 d2", 1, {}},
  };
  std::string text;
  for (int k = 0; k < 200; ++k) text += "Uma palavra nova" + std::to_string(k) + " aqui.\r\n";
  for (const run_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", text);
    write_file(dir / "d1", "uma\npalavra\n");
    write_file(dir / "d2", "aqui\r\n");
    auto before = snapshot(dir);
    auto r = run_in(dir, c.command);
    EXPECT_EQ(r.status, c.status) << c.name;
    auto after = snapshot(dir);
    std::set<std::string> added;
    for (const auto& [name, bytes] : after) {
      if (before.count(name)) {
        EXPECT_EQ(bytes, before[name]) << c.name << ": " << name << " changed";
      } else {
        added.insert(name);
      }
    }
    EXPECT_EQ(added, c.added) << c.name;
  }
}

TEST(Robustness, ReadErrors) {
  temp_dir dir;
  write_file(dir / "t", "palavra\n");
  // Reading /proc/self/mem from its start fails with an I/O error.
  ASSERT_EQ(run_in(dir, "ln -s /proc/self/mem mem").status, 0);
  auto r = run_neocand(dir, {"t", "/proc/self/mem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, head + "\tERROR: can not read file /proc/self/mem\n");
  r = run_neocand(dir, {"mem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, scan + "\tERROR: can not read file mem\n");
  EXPECT_FALSE(exists(dir / "mem.new"));
  if (geteuid() != 0) {
    write_file(dir / "secret", "x\n");
    chmod((dir / "secret").c_str(), 0);
    r = run_neocand(dir, {"t", "secret"});
    EXPECT_EQ(r.console, head + "\tERROR: can not open file secret\n");
  }
}

// A FIFO or a device as a text, on the command line or in a list, is
// refused without waiting on it or
// copying it; the other texts of a list go on.
TEST(Robustness, InputsThatAreNotRegularFiles) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "d", "o\ncresceu\n");
  write_file(dir / "list", "fifo\nzero\nt\n");
  ASSERT_EQ(run_in(dir, "mkfifo fifo && ln -s /dev/zero zero").status, 0);
  const std::string counts = "1 new words found; 1 different new words found\n";
  struct input_case {
    std::string args;
    std::string console;
    std::string errors;
  };
  const input_case cases[] = {
      {"fifo d", scan + "\tERROR: can not read file fifo\n", "neocand: fifo: not a regular file\n"},
      {"zero d", scan + "\tERROR: can not read file zero\n", "neocand: zero: not a regular file\n"},
      {"--files-from list d",
       head +
           "\nlooking for new words\nfifo\tERROR: can not read file fifo\nzero\tERROR: can not "
           "read file zero\nt: " +
           counts + "finalizing variables\ndone!\n\n3 texts, 2 failed; " + counts,
       "neocand: fifo: not a regular file\nneocand: zero: not a regular file\n"},
  };
  for (const input_case& c : cases) {
    auto r = run_in(dir, "timeout 20 \"$NEOCAND\" " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.console, c.console) << c.args;
    EXPECT_EQ(r.errors, c.errors) << c.args;
  }
  for (const char* name : {"fifo.new", "fifo.html", "zero.new", "zero.html", "fifo.newtmp"}) {
    EXPECT_FALSE(exists(dir / name)) << name;
  }
}

// A list read through a pipe is copied within the room of the temporary
// directory: when it outgrows it, the run fails with the room it needed,
// and leaves the directory as it was.
TEST(Robustness, APipeLargerThanTheTemporaryDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  temp_dir dir;
  if (run_in(dir, "mkdir small && mount -t tmpfs -o size=1m tmpfs small").status != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct unmount {
    const temp_dir& dir;
    ~unmount() { run_in(dir, "umount small"); }
  } unmount_at_end{dir};
  write_file(dir / "t", "O blog cresceu.\n");
  auto r = run_in(dir,
                  "mkfifo w; (yes palavra | head -c 3000000 > w &); TMPDIR=small timeout 20 "
                  "\"$NEOCAND\" t w");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, head + "\tERROR: can not read file w\n");
  const std::string start =
      "neocand: w: No space left on device while making a temporary copy (the copy needs at least ";
  ASSERT_EQ(r.errors.rfind(start, 0), 0u) << r.errors;
  unsigned long long needed = 0;
  unsigned long long free_bytes = 0;
  ASSERT_EQ(std::sscanf(r.errors.c_str() + start.size(), "%llu bytes, %llu are free)\n", &needed,
                        &free_bytes),
            2)
      << r.errors;
  EXPECT_GT(needed, free_bytes);
  EXPECT_LE(free_bytes, 1u << 20);
  EXPECT_EQ(run_in(dir, "ls -A small").console, "");
  // What fits is read as a file would be.
  r = run_in(dir, "printf 'o\\nblog\\n' | TMPDIR=small \"$NEOCAND\" t /dev/stdin");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(read_file(dir / "t.new"), "!\tcresceu/cresceu\t\t\tO blog <cresceu>.\n");
}

TEST(Robustness, DiskFull) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  temp_dir dir;
  if (run_in(dir, "mkdir small && mount -t tmpfs -o size=64k tmpfs small").status != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct unmount {
    const temp_dir& dir;
    ~unmount() { run_in(dir, "umount small"); }
  } unmount_at_end{dir};
  // 400 candidates on 20 lines: a list larger than the file system.
  auto text_of = [](int lines, int per_line) {
    std::string text;
    for (int k = 0; k < lines * per_line; ++k) {
      text += "neo" + std::to_string(1000 + k) + ((k + 1) % per_line == 0 ? "\n" : " ");
    }
    return text;
  };
  std::string text = text_of(20, 20);
  write_file(dir / "small/t", text);
  auto r = run_neocand(dir, {"small/t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, scan + "\tERROR: can not write file small/t.newtmp\n");
  EXPECT_EQ(
      r.errors.rfind("neocand: small/t.newtmp: No space left on device (the reports need ", 0), 0u)
      << r.errors;
  EXPECT_EQ(run_in(dir, "ls small").console, "t\n");
  // Reports are written once, beside the text: room for them once is
  // enough.
  run_in(dir, "rm -f small/*");
  ASSERT_EQ(run_in(dir, "umount small && mount -t tmpfs -o size=128k tmpfs small").status, 0);
  write_file(dir / "small/t", text_of(50, 7));
  r = run_neocand(dir, {"small/t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(is_regular_file(dir / "small/t.new"));
  EXPECT_TRUE(is_regular_file(dir / "small/t.html"));
  EXPECT_FALSE(exists(dir / "small/t.newtmp"));
}

// Not under the sanitizers, which reserve more address space than the
// limit.
#ifndef NEOCAND_SANITIZED
TEST(Robustness, OutOfMemory) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "seq 1 3000000 | sed 's/^/palavra/' > big.dic && echo ola > t").status, 0);
  auto r = run_in(dir, "ulimit -v 60000; \"$NEOCAND\" t big.dic");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.rfind(head, 0), 0u) << r.console;
  std::string tail = "ERROR: out of memory\n";
  ASSERT_GE(r.console.size(), tail.size());
  EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail) << r.console;
  EXPECT_EQ(r.errors, "neocand: big.dic: out of memory while loading the dictionary\n");
}
#endif

TEST(Robustness, LargeAndOddInputs) {
  temp_dir dir;
  // One line of several megabytes, with a candidate at each end.
  std::string line = "inicio";
  while (line.size() < 5'000'000) line += " ab";
  line += " fim";
  write_file(dir / "line", line);
  write_file(dir / "d", "ab\n");
  auto r = run_neocand(dir, {"line", "d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(occurrences_in(r.console), 2);
  expect_well_formed_reports(dir / "line", 2);

  // A token of 100 kB.
  std::string token(100'000, 'q');
  write_file(dir / "token", "um " + token + " dois\n");
  r = run_neocand(dir, {"token"});
  EXPECT_EQ(r.status, 0);
  std::string token_list = read_file(dir / "token.new");
  EXPECT_NE(token_list.find("\n!\t" + token + "/" + token + "\t\t\tum <" + token + "> dois\n"),
            std::string::npos);
  expect_well_formed_reports(dir / "token", 3);

  // 300 dictionaries, each holding one word of the text.
  std::string text;
  std::vector<std::string> args = {"many"};
  std::string args_line = "\"$NEOCAND\" many";
  for (int k = 0; k < 300; ++k) {
    std::string word = "w" + std::to_string(k);
    text += word + " ";
    write_file(dir / ("d" + std::to_string(k)), word + "\n");
    args_line += " d" + std::to_string(k);
  }
  write_file(dir / "many", text + "novo\n");
  r = run_in(dir, args_line);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "many.new"), "!\tnovo/novo\t\t\t" + text + "<novo>\n");

  // Random bytes, as text and as dictionary.
  std::string garbage =
      pseudo_random_bytes(2'000'000, [](std::uint64_t r) { return static_cast<char>(r >> 56); });
  write_file(dir / "garbage", garbage);
  write_file(dir / "garbage-dic", garbage.substr(0, 500'000));
  r = run_neocand(dir, {"garbage", "garbage-dic"});
  EXPECT_EQ(r.status, 0);
  long n = occurrences_in(r.console);
  EXPECT_GT(n, 1000);
  expect_well_formed_reports(dir / "garbage", n);
}

// Reports too large for the memory allowed are sorted in runs and merged;
// an in-memory sort that runs out of memory falls back to runs too. Either
// way the reports are the same bytes.
TEST(Robustness, ReportsSortedInRunsAreTheSame) {
  temp_dir dir;
  std::string text = pseudo_random_bytes(
      3'000'000, [](std::uint64_t r) { return r % 7 == 0 ? '\n' : "aAb \xE9-<&"[r % 8]; });
  write_file(dir / "t", text);
  write_file(dir / "d", "a\nb\n");
  auto plain = run_neocand(dir, {"t", "d"});
  ASSERT_EQ(plain.status, 0);
  std::string list = read_file(dir / "t.new");
  std::string table = read_file(dir / "t.html");
  for (const char* env :
       {"NEOCAND_TEST_MEMORY=1", "NEOCAND_TEST_MEMORY=300000", "NEOCAND_TEST_FAULT=sort-memory"}) {
    auto r = run_in(dir, std::string(env) + " \"$NEOCAND_TESTING\" t d");
    EXPECT_EQ(r.status, 0) << env;
    EXPECT_EQ(r.console, plain.console) << env;
    EXPECT_TRUE(read_file(dir / "t.new") == list) << env;
    EXPECT_TRUE(read_file(dir / "t.html") == table) << env;
    EXPECT_FALSE(exists(dir / "t.newtmp")) << env;
    EXPECT_FALSE(exists(dir / "t.new.part")) << env;
  }
}

// Not under the sanitizers, which make it too slow.
#ifndef NEOCAND_SANITIZED
TEST(Robustness, TwoHundredMegabyteText) {
  temp_dir dir;
  // 200 MB of known words; the last line is cut short and a new word
  // follows it.
  ASSERT_EQ(run_in(dir,
                   "yes 'o texto tem uma linha que se repete muito' | head -c 200000000 > t && "
                   "printf '\\nnova\\n' >> t && "
                   "printf 'o\\ntexto\\ntem\\numa\\nlinha\\nque\\nse\\nrepete\\nmuito\\n' > d")
                .status,
            0);
  auto r = run_neocand(dir, {"t", "d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(occurrences_in(r.console), 2);
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tnova/nova\t\t\t<nova>\n!\trep/rep\t\t\to texto tem uma linha que se <rep>\n");
}
#endif

}  // namespace
