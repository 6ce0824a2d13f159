#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "late_release.h"
#include "report_files.h"
#include "report_lines.h"
#include "report_names.h"
#include "test_util.h"

namespace neocand {
namespace {

struct string_out {
  std::string text;
  void write(std::string_view s) { text.append(s); }
  void put(char c) { text.push_back(c); }
};

struct line_case {
  occurrence o;
  text_encoding encoding;
  std::string list;
  std::string table;
};

TEST(ReportLines, ListLineAndTableRow) {
  const std::string row = "<tr><td width=\"20%\">";
  const std::string no = "</td><td width=\"10%\" align=\"center\">N\xE3o</td><td width=\"70%\">";
  const std::string no_utf8 =
      "</td><td width=\"10%\" align=\"center\">N\xC3\xA3o</td><td width=\"70%\">";
  const std::string maybe = "</td><td width=\"10%\" align=\"center\">Talvez</td><td width=\"70%\">";
  const auto latin1 = text_encoding::latin1;
  const line_case cases[] = {
      {{"blog", "blog", "O blog cresceu.", 2, 6},
       latin1,
       "!\tblog/blog\t\t\tO <blog> cresceu.\n",
       row + "blog / blog" + no + "O <b>blog</b> cresceu.</td></tr>\n"},
      {{"Blog", "blog", "Blog novo", 0, 4},
       latin1,
       "?\tblog/Blog\t\t\t<Blog> novo\n",
       row + "blog / Blog" + maybe + "<b>Blog</b> novo</td></tr>\n"},
      // An accented capital does not mark a proper name.
      {{"\xC2ngela", "\xE2ngela", "\xC2ngela", 0, 6},
       latin1,
       "!\t\xE2ngela/\xC2ngela\t\t\t<\xC2ngela>\n",
       row + "\xE2ngela / \xC2ngela" + no + "<b>\xC2ngela</b></td></tr>\n"},
      // The list stays raw; the table escapes the context.
      {{"mail", "mail", "a<b> & <mail>", 8, 12},
       latin1,
       "!\tmail/mail\t\t\ta<b> & <<mail>>\n",
       row + "mail / mail" + no + "a&lt;b&gt; &amp; &lt;<b>mail</b>&gt;</td></tr>\n"},
      // A UTF-8 text's rows say "Não" in UTF-8.
      {{"\xC3\x82ngela", "\xC3\xA2ngela", "\xE2\x80\x9C\xC3\x82ngela\xE2\x80\x9D", 3, 10},
       text_encoding::utf8,
       "!\t\xC3\xA2ngela/\xC3\x82ngela\t\t\t\xE2\x80\x9C<\xC3\x82ngela>\xE2\x80\x9D\n",
       row + "\xC3\xA2ngela / \xC3\x82ngela" + no_utf8 +
           "\xE2\x80\x9C<b>\xC3\x82ngela</b>\xE2\x80\x9D</td></tr>\n"},
  };
  for (const line_case& c : cases) {
    string_out list;
    string_out table;
    write_list_line(list, c.o);
    write_table_row(table, c.o, c.encoding);
    EXPECT_EQ(list.text, c.list) << c.o.line;
    EXPECT_EQ(table.text, c.table) << c.o.line;
  }
}

TEST(ReportLines, TheTableDeclaresUtf8) {
  std::string_view first = table_first_line_in(text_encoding::utf8);
  EXPECT_EQ(first.substr(0, 34), "<html><head><meta charset=\"utf-8\">");
  EXPECT_EQ(first.find('\n'), first.size() - 1);
  EXPECT_NE(first.find("Nome Pr\xC3\xB3prio"), std::string_view::npos);
  EXPECT_EQ(table_first_line_in(text_encoding::latin1), table_first_line);
}

TEST(ReportNames, SuffixesOnThePathAsGiven) {
  report_set_names n = names_for("dir/corpus.txt");
  EXPECT_EQ(n.list.temporary, "dir/corpus.txt.newtmp");
  EXPECT_EQ(n.table.temporary, "dir/corpus.txt.htmltmp");
  EXPECT_EQ(n.summary.temporary, "dir/corpus.txt.summary.tsvtmp");
  EXPECT_EQ(n.list.final, "dir/corpus.txt.new");
  EXPECT_EQ(n.table.final, "dir/corpus.txt.html");
  EXPECT_EQ(n.summary.final, "dir/corpus.txt.summary.tsv");
}

// Of the file's pages, how many are in memory.
std::size_t pages_in_memory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  off_t size = ::lseek(fd, 0, SEEK_END);
  void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((static_cast<std::size_t>(size) + page - 1) / page);
  ::mincore(map, static_cast<std::size_t>(size), in.data());
  ::munmap(map, static_cast<std::size_t>(size));
  ::close(fd);
  std::size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// Writes the file and, unless `on_disk` is false, waits until it is on
// disk; then reads it, so that all its pages are in memory.
void write_cached(const std::string& path, std::size_t bytes, bool on_disk) {
  neocand_test::write_file(path, std::string(bytes, 'x'));
  int fd = ::open(path.c_str(), O_RDONLY);
  if (on_disk) ::fsync(fd);
  std::vector<char> block(1 << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// The pages of the file in memory that are not on disk yet; -1 where the
// system cannot tell.
long long unwritten_pages(const std::string& path) {
  long long n = -1;
#if defined(__x86_64__) || defined(__aarch64__)
  struct {
    std::uint64_t offset = 0, length = 0;
  } range;
  struct {
    std::uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } pages{};
  int fd = ::open(path.c_str(), O_RDONLY);
  if (::syscall(451, fd, &range, &pages, 0) == 0)
    n = static_cast<long long>(pages.dirty);  // cachestat
  ::close(fd);
#endif
  return n;
}

TEST(LateRelease, DropsTheCachedPagesOfLargeOldFilesOnDisk) {
  neocand_test::temp_dir dir;
  struct statfs fs {};
  ASSERT_EQ(::statfs(dir.path().c_str(), &fs), 0);
  // Where the files live only in memory there is nothing to drop.
  bool in_memory_only = fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t large = std::size_t{32} << 20;
  const std::size_t small = std::size_t{1} << 20;
  write_cached(dir / "old.new", large, true);
  write_cached(dir / "old.html", small, true);
  write_cached(dir / "unwritten.new", large, false);
  ASSERT_GT(pages_in_memory(dir / "old.new"), large / page / 2);
  long long unwritten = unwritten_pages(dir / "unwritten.new");
  {
    late_release l;
    l.drop_cached_pages({dir / "old.new", dir / "old.html", dir / "unwritten.new", dir / "gone"});
    l.release();
  }
  if (!in_memory_only) {
    EXPECT_LT(pages_in_memory(dir / "old.new"), large / page / 4);
  }
  // Small files are not worth it.
  EXPECT_EQ(pages_in_memory(dir / "old.html"), small / page);
  // Pages not yet on disk are not sent there, where the system can tell
  // which they are.
  if (unwritten > 0 && !in_memory_only) {
    EXPECT_GT(unwritten_pages(dir / "unwritten.new"), unwritten / 2);
  }
}

}  // namespace
}  // namespace neocand
