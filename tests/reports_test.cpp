#include "reports.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::read_file;
using neocand_test::temp_dir;

struct line_case {
  occurrence o;
  std::string list;
  std::string table;
};

TEST(ReportLines, ListLineAndTableRow) {
  const std::string row = "<tr><td width=\"20%\">";
  const std::string no = "</td><td width=\"10%\" align=\"center\">N\xE3o</td><td width=\"70%\">";
  const std::string maybe = "</td><td width=\"10%\" align=\"center\">Talvez</td><td width=\"70%\">";
  const line_case cases[] = {
      {{"blog", "blog", "O blog cresceu.", 2, 6},
       "!\tblog/blog\t\t\tO <blog> cresceu.\n",
       row + "blog / blog" + no + "O <b>blog</b> cresceu.</td></tr>\n"},
      {{"Blog", "blog", "Blog novo", 0, 4},
       "?\tblog/Blog\t\t\t<Blog> novo\n",
       row + "blog / Blog" + maybe + "<b>Blog</b> novo</td></tr>\n"},
      // An accented capital does not mark a proper name.
      {{"\xC2ngela", "\xE2ngela", "\xC2ngela", 0, 6},
       "!\t\xE2ngela/\xC2ngela\t\t\t<\xC2ngela>\n",
       row + "\xE2ngela / \xC2ngela" + no + "<b>\xC2ngela</b></td></tr>\n"},
      // The list stays raw; the table escapes the context.
      {{"mail", "mail", "a<b> & <mail>", 8, 12},
       "!\tmail/mail\t\t\ta<b> & <<mail>>\n",
       row + "mail / mail" + no + "a&lt;b&gt; &amp; &lt;<b>mail</b>&gt;</td></tr>\n"},
  };
  temp_dir dir;
  for (const line_case& c : cases) {
    output_file list;
    output_file table;
    ASSERT_TRUE(list.open(dir / "l", false));
    ASSERT_TRUE(table.open(dir / "t", false));
    write_list_line(list, c.o);
    write_table_row(table, c.o);
    list.close();
    table.close();
    EXPECT_EQ(read_file(dir / "l"), c.list) << c.o.line;
    EXPECT_EQ(read_file(dir / "t"), c.table) << c.o.line;
  }
}

TEST(ReportNames, SuffixesOnThePathAsGiven) {
  report_names n = names_for("dir/corpus.txt");
  EXPECT_EQ(n.list_tmp, "dir/corpus.txt.newtmp");
  EXPECT_EQ(n.table_tmp, "dir/corpus.txt.htmltmp");
  EXPECT_EQ(n.list, "dir/corpus.txt.new");
  EXPECT_EQ(n.table, "dir/corpus.txt.html");
}

}  // namespace
}  // namespace neocand
