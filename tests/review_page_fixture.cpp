// Writes a review page for the browser tests and the benchmark.
//
//   review_page_fixture PAGE          a small hand-made corpus
//   review_page_fixture PAGE COUNT    a generated corpus of COUNT candidates
//   review_page_fixture PAGE COUNT LIMIT
//                                     its page of the first LIMIT, the
//                                     others left out as --review-limit
//                                     leaves them
//
// The generated corpus is the same for the same COUNT: counts fall as
// 1/rank, each family has min(count, 10) contexts of about a hundred
// characters; a twentieth of the families are of each kind but the empty
// one (which has the rest); a quarter of the families have two or three
// members, and a sixth a formation.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "review_page.h"

namespace {

using neocand::review_candidate;
using neocand::review_context;
using neocand::review_data;
using neocand::review_text;

review_candidate make(std::string candidate, std::uint64_t count, std::uint64_t texts,
                      std::uint64_t sources, std::string first, std::string last,
                      std::vector<std::string> forms, std::string kind, std::string near,
                      std::vector<review_context> contexts, std::vector<std::string> members = {},
                      std::string formation = "") {
  review_candidate c;
  c.candidate = std::move(candidate);
  c.members = members.empty() ? std::vector<std::string>{c.candidate} : std::move(members);
  c.formation = std::move(formation);
  c.count = count;
  c.texts = texts;
  c.sources = sources;
  c.first_date = std::move(first);
  c.last_date = std::move(last);
  c.forms = std::move(forms);
  c.kind = std::move(kind);
  c.near = std::move(near);
  c.contexts = std::move(contexts);
  return c;
}

// Three texts of three sources, and families of every kind in the
// program's order (by sources, then texts, then occurrences): some of
// several members (criptografar and emoji not among theirs; logando left
// out of its family's forms, so that only the members find it), some with
// a formation of each type. One has contexts that would run as script or
// load an image if the page wrote them as HTML, and strings that are not
// valid UTF-8.
review_data hand_made() {
  review_data d;
  d.corpus = "amostra \"<b>\"";
  d.texts = {
      {"/corpus/jornal-a/2024-01-10.txt", "jornal-a", "2024-01-10"},
      {"/corpus/jornal-b/2024-03-05.txt", "jornal-b", "2024-03-05"},
      {"/corpus/revista/2024-06-20.txt", "revista", "2024-06-20"},
  };
  d.candidates = {
      make("192", 40, 3, 3, "2024-01-10", "2024-06-20", {"192"}, "number", "",
           {{0, 3, "a rede 192.168.0.", "1", " responde"}}),
      make("logar", 12, 3, 3, "2024-01-10", "2024-06-20", {"logar", "Logar", "logado"}, "", "",
           {{0, 7, "Para ", "logar", " no sistema, digite a senha."},
            {1, 12, "", "Logar", " como administrador."},
            {2, 40, "basta ", "logar", " outra vez"}},
           {"logar", "logado", "logando"}, "adaptation:log+-ar"),
      make("usuario", 9, 2, 2, "2024-01-10", "2024-03-05", {"usuario", "usuarios"}, "typo",
           "usu\xC3\xA1rio", {{0, 2, "o ", "usuario", " comum"}}, {"usuario", "usuarios"}),
      make("bullying", 6, 2, 2, "2024-01-10", "2024-03-05", {"bullying"}, "loan", "",
           {{0, 15, "casos de ", "bullying", " nas escolas"}}),
      make("descadastrar", 5, 2, 2, "2024-03-05", "2024-06-20", {"descadastrar", "descadastrado"},
           "", "", {{1, 8, "Como ", "descadastrar", " o e-mail?"}, {2, 9, "", "descadastrado", ""}},
           {"descadastrar", "descadastrado"}, "prefix:des+cadastrar"),
      make("ciberconversa", 2, 2, 1, "2024-03-05", "2024-06-20", {"ciberconversa"}, "", "",
           {{1, 4, "</script><script>document.title='ran'</script> a ", "ciberconversa",
             " <img src=x onerror=\"document.body.dataset.ran='yes'\">"},
            {2, 6, "\"aspas\" e 'ap\xC3\xB3strofos' \xE2\x80\xA8 & <!-- ", "ciberconversa",
             " \xFF\xC3 fim"}},
           {}, "prefix:ciber+conversa"),
      make("-j", 7, 1, 1, "2024-03-05", "2024-03-05", {"-j"}, "code", "",
           {{1, 30, "make ", "-j", "4"}}),
      make("joana", 4, 1, 1, "2024-01-10", "2024-01-10", {"Joana"}, "name", "",
           {{0, 1, "A ", "Joana", " escreveu."}}),
      make("allow", 3, 1, 1, "2024-06-20", "2024-06-20", {"allow"}, "foreign", "",
           {{2, 5, "", "allow", " from all"}}),
      make("criptografar", 3, 1, 1, "2024-06-20", "2024-06-20", {"criptografado", "Criptografados"},
           "", "", {{2, 11, "o disco ", "criptografado", " \xE2\x80\x94 de novo"}},
           {"criptografado", "criptografados"}),
      make("sra", 3, 1, 1, "2024-01-10", "2024-01-10", {"Sra"}, "fragment", "",
           {{0, 20, "a ", "Sra", ". Silva"}}),
      make("pega-tudo", 2, 1, 1, "2024-03-05", "2024-03-05", {"pega-tudo"}, "", "",
           {{1, 14, "um ", "pega-tudo", " de erros"}}, {}, "compound:pega+tudo"),
      make("ac\xC3\xA7\xC3\xA3o", 2, 1, 1, "2024-06-20", "2024-06-20", {"ac\xC3\xA7\xC3\xA3o"},
           "variant", "a\xC3\xA7\xC3\xA3o", {{2, 3, "a ", "ac\xC3\xA7\xC3\xA3o", " directa"}}),
      make("emoji", 2, 1, 1, "2024-03-05", "2024-03-05", {"emojis"}, "inflection", "",
           {{1, 20, "com ", "emojis", " no fim"}}, {"emojis"}),
      make("caf\xC3\xA9zinho", 1, 1, 1, "2024-03-05", "2024-03-05", {"Caf\xC3\xA9zinho"}, "", "",
           {{1, 2, "um ", "Caf\xC3\xA9zinho", "."}}, {}, "suffix:caf\xC3\xA9+-zinho"),
      make("tuitar", 1, 1, 1, "2024-06-20", "2024-06-20", {"tuitar"}, "", "", {}),
  };
  return d;
}

// splitmix64: the generated corpus's pseudo-random numbers.
struct random_numbers {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

const char* const syllables[] = {"ba", "ca", "de", "fi", "go", "la", "me", "ni",
                                 "po", "ra", "se", "ti", "vu", "xo", "ze", "\xC3\xA7\xC3\xA3o"};

// A distinct word for each n: its digits in base 15, one syllable each,
// with "ção" (the 16th) only at the end.
std::string word_of(std::uint64_t n) {
  std::string w;
  do {
    w += syllables[n % 15];
    n /= 15;
  } while (n);
  if (w.size() % 3 == 0) w += syllables[15];
  return w;
}

std::string date_of(unsigned day) {
  static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned year = 2023 + day / 365, month = 0;
  day %= 365;
  while (day >= lengths[month]) day -= lengths[month++];
  auto two = [](unsigned n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return std::to_string(year) + "-" + two(month + 1) + "-" + two(day + 1);
}

std::string words(random_numbers& r, unsigned count) {
  std::string s;
  for (unsigned k = 0; k < count; ++k) {
    if (k) s += ' ';
    s += word_of(r.below(3000));
  }
  return s;
}

review_data generated(std::uint64_t count) {
  random_numbers r{count};
  review_data d;
  d.corpus = "generated-" + std::to_string(count);
  const std::uint64_t texts = std::max<std::uint64_t>(1, std::min<std::uint64_t>(2000, count / 50));
  const unsigned sources = 20, days = 3 * 365;
  std::vector<unsigned> day_of(texts);
  for (std::uint64_t t = 0; t < texts; ++t) {
    day_of[t] = static_cast<unsigned>(r.below(days));
    const std::string source = "fonte-" + std::to_string(t % sources);
    d.texts.push_back(
        {"/corpus/" + source + "/" + date_of(day_of[t]) + "-" + std::to_string(t) + ".txt", source,
         date_of(day_of[t])});
  }
  const std::uint64_t top = std::max<std::uint64_t>(1, count / 2);
  for (std::uint64_t k = 0; k < count; ++k) {
    review_candidate c;
    const std::uint64_t id = (k * 2654435761u) & 0xFFFFFFFFu;
    static const char* const kinds[] = {"number",   "code",    "foreign",    "name", "typo",
                                        "fragment", "variant", "inflection", "loan"};
    const std::uint64_t pick = r.below(20);
    c.kind = pick < std::size(kinds) ? kinds[pick] : "";
    c.candidate = c.kind == "number" ? std::to_string(id)
                  : c.kind == "code" ? "-" + word_of(id)
                                     : word_of(id);
    c.count = std::max<std::uint64_t>(1, top / (k + 1));
    std::string written = c.candidate;
    if (c.kind == "name" || r.below(4) == 0)
      written[0] = static_cast<char>(std::toupper(written[0]));
    c.forms.push_back(written);
    if (written != c.candidate && c.kind != "name") c.forms.push_back(c.candidate);
    c.members = {c.candidate};
    if (c.kind != "number" && c.kind != "code" && r.below(4) == 0) {
      c.members.push_back(c.candidate + "s");
      if (r.below(2) == 0) c.members.push_back(c.candidate + "es");
      for (std::size_t m = 1; m < c.members.size(); ++m) c.forms.push_back(c.members[m]);
    }
    static const char* const formations[] = {"prefix:re+", "suffix:", "compound:", "adaptation:"};
    if (c.kind != "number" && r.below(6) == 0) {
      const std::string type = formations[r.below(std::size(formations))];
      c.formation = type == "prefix:re+"  ? type + c.candidate
                    : type == "suffix:"   ? type + c.candidate + "+-mento"
                    : type == "compound:" ? type + c.candidate + "+" + word_of(r.below(3000))
                                          : type + c.candidate + "+-ar";
    }
    if (c.kind == "typo") c.near = c.candidate + "s";
    const std::uint64_t shown = std::min<std::uint64_t>(c.count, 10);
    c.texts = std::min<std::uint64_t>(texts, std::max<std::uint64_t>(shown, c.count / 3));
    c.sources = std::min<std::uint64_t>(sources, c.texts);
    unsigned first = days, last = 0;
    for (std::uint64_t x = 0; x < shown; ++x) {
      review_context context;
      context.text = static_cast<std::size_t>(r.below(texts));
      context.line_number = 1 + r.below(400);
      context.before = words(r, 1 + static_cast<unsigned>(r.below(8)));
      context.before += ' ';
      context.form = c.forms[x % c.forms.size()];
      context.after = ' ' + words(r, 1 + static_cast<unsigned>(r.below(8))) + '.';
      first = std::min(first, day_of[context.text]);
      last = std::max(last, day_of[context.text]);
      c.contexts.push_back(std::move(context));
    }
    c.first_date = date_of(first);
    c.last_date = date_of(last);
    d.candidates.push_back(std::move(c));
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: review_page_fixture PAGE [COUNT [LIMIT]]\n";
    return 2;
  }
  review_data data = argc >= 3 ? generated(std::stoull(argv[2])) : hand_made();
  if (argc == 4) {
    const std::size_t limit = std::stoull(argv[3]);
    if (limit < data.candidates.size()) {
      data.left_out = data.candidates.size() - limit;
      data.candidates.resize(limit);
    }
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << neocand::review_page(data);
  out.close();
  if (!out) {
    std::cerr << "review_page_fixture: " << argv[1] << ": can not write\n";
    return 1;
  }
  return 0;
}
