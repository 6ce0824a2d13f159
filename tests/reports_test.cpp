#include <gtest/gtest.h>

#include <string>

#include "report_files.h"
#include "report_lines.h"
#include "report_names.h"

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

}  // namespace
}  // namespace neocand
