#include "review_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoding.h"
#include "text_out.h"

namespace neocand {
namespace {

std::string json(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

TEST(ReviewPageJson, Strings) {
  struct json_case {
    std::string in, out;
  };
  const json_case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(a "quote" and a \ )", R"("a \"quote\" and a \\ ")"},
      // Nothing that ends or opens an element.
      {"</script><!-- <img>", R"("\u003c/script>\u003c!-- \u003cimg>")"},
      {"tab\tLF\nCR\r\x01\x1F\x7F", R"("tab\tLF\nCR\u000d\u0001\u001f)"
                                    "\x7F\""},
      // Line and paragraph separators, which older JavaScript could not hold.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"("a\u2028b\u2029")"},
      // Valid UTF-8 stays as it is.
      {"\xC3\xA7\xE2\x80\x94\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\"\xC3\xA7\xE2\x80\x94\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
      // Each invalid sequence is one U+FFFD: a lone continuation byte, a
      // sequence cut short (alone and before text), an overlong form, a
      // surrogate, a code point above U+10FFFF, a byte never in UTF-8.
      {"a\x80z", R"("a\ufffdz")"},
      {"a\xE2\x80", R"("a\ufffd")"},
      {"\xE2\x80z\xC3", R"("\ufffdz\ufffd")"},
      {"\xC0\xAF\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xFF\xFE", R"("\ufffd\ufffd")"},
  };
  for (const json_case& c : cases) EXPECT_EQ(json(c.in), c.out) << c.in;
}

// Whatever the bytes, the string is valid UTF-8 with no '<', no control
// character and no line or paragraph separator, and its quotes and
// backslashes are escaped.
TEST(ReviewPageJson, AnyBytesGiveSafeJson) {
  std::mt19937_64 random(21);
  const std::string pieces[] = {"<",    "\"",           "\\",       "\xE2\x80\xA8", "\xC3",
                                "\xA9", "\xED\xA0\x80", "\xF0\x9F", "\x98\x80",     "a",
                                "\n",   "\x01",         "\xFF"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    const int n = static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) s += pieces[random() % std::size(pieces)];
    const std::string out = json(s);
    ASSERT_GE(out.size(), 2u);
    ASSERT_EQ(out.front(), '"');
    ASSERT_EQ(out.back(), '"');
    const std::string inner = out.substr(1, out.size() - 2);
    for (std::size_t k = 0; k < inner.size(); ++k) {
      const auto b = static_cast<unsigned char>(inner[k]);
      ASSERT_NE(b, '<') << s;
      ASSERT_GE(b, 0x20) << s;
      if (b == '"') FAIL() << "a bare quote from " << s;
      if (b == '\\') ++k;  // an escape: the next byte is taken with it
    }
    ASSERT_EQ(check_utf8(out.data(), out.size(), out.size()).first_invalid, no_offset) << s;
    ASSERT_EQ(inner.find("\xE2\x80\xA8"), std::string::npos) << s;
  }
}

TEST(ReviewPage, DataOnlyInItsElement) {
  review_data d;
  d.corpus = "c&<o>\"rpus\"";
  review_candidate c;
  c.candidate = "x";
  c.forms = {"X</script>"};
  c.contexts = {{0, 1, "<script>alert(1)</script>", "X", "</SCRIPT >"}};
  d.candidates = {c};
  const std::string page = review_page(d);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<title>c&amp;&lt;o&gt;&quot;rpus&quot;</title>"), std::string::npos);
  // The data element, and the one script: no other element begins.
  const std::string data_tag = "<script type=\"application/json\" id=\"review-data\">";
  const std::size_t data = page.find(data_tag);
  ASSERT_NE(data, std::string::npos);
  const std::size_t end = page.find("</script>", data);
  const std::string inside = page.substr(data + data_tag.size(), end - data - data_tag.size());
  EXPECT_EQ(inside.find('<'), std::string::npos);
  EXPECT_NE(inside.find(R"("corpus":"c&\u003co>\"rpus\"")"), std::string::npos);
  EXPECT_NE(inside.find(R"([[0,1,"\u003cscript>alert(1)\u003c/script>","X","\u003c/SCRIPT >"]])"),
            std::string::npos);
  EXPECT_EQ(page.substr(end, 18), "</script>\n<script>");
}

// The data element of a page of these families, between its tags.
std::string data_of(const std::vector<review_candidate>& families) {
  review_data d;
  d.corpus = "c";
  d.candidates = families;
  const std::string page = review_page(d);
  const std::string tag = "<script type=\"application/json\" id=\"review-data\">";
  const std::size_t at = page.find(tag) + tag.size();
  return page.substr(at, page.find("</script>", at) - at);
}

// A family's members and formation come after its contexts, and are left
// out from the end when they say nothing: the head alone (or no members
// at all) and no formation.
TEST(ReviewPage, FamiliesMembersAndFormation) {
  auto family = [](std::string head, std::vector<std::string> members, std::string formation) {
    review_candidate c;
    c.candidate = std::move(head);
    c.members = std::move(members);
    c.formation = std::move(formation);
    c.count = 2;
    c.texts = c.sources = 1;
    c.forms = {"F"};
    return c;
  };
  struct family_case {
    review_candidate family;
    std::string row;
  };
  const std::string start = R"(2,1,1,"","",["F"],"","",[])";
  const family_case cases[] = {
      {family("logar", {"logar"}, ""), R"(["logar",)" + start + "]"},
      {family("logar", {}, ""), R"(["logar",)" + start + "]"},
      {family("logar", {"logar", "logado"}, ""),
       R"(["logar",)" + start + R"(,["logar","logado"]])"},
      {family("logar", {"logar"}, "adaptation:log+-ar"),
       R"(["logar",)" + start + R"(,[],"adaptation:log+-ar"])"},
      // A head that is none of its members is written with them.
      {family("emoji", {"emojis"}, ""), R"(["emoji",)" + start + R"(,["emojis"]])"},
      // Escaped and made valid UTF-8 as every string is.
      {family("mo\xC3\xA7o", {"mo\xC3\xA7o", "mo<os"}, "prefix:re+\xFF"),
       "[\"mo\xC3\xA7o\"," + start + ",[\"mo\xC3\xA7o\",\"mo\\u003cos\"],\"prefix:re+\\ufffd\"]"},
  };
  for (const family_case& c : cases) {
    EXPECT_EQ(data_of({c.family}), R"({"corpus":"c",)"
                                   "\n"
                                   R"("texts":[],)"
                                   "\n"
                                   R"("candidates":[)" +
                                       c.row + "]}")
        << c.row;
  }
}

}  // namespace
}  // namespace neocand
