/*
 * Rewrites a UTF-8 line so that a letter and its combining marks become one character, while
 * keeping a map back to the original offsets. compose_line walks the line once, finds marks with
 * mark_at and asks compose_mark for the replacement. may_hold_marks is a cheap filter: when it
 * returns false, compose_line would copy the line unchanged.
 */
#include "composition.h"

#include "encoding.h"
#include "language_res.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

char compose_mark(char base, unsigned mark) {
  unsigned char b = static_cast<unsigned char>(base);
  bool capital = b >= 'A' && b <= 'Z';
  // Capitals and small letters lie 0x20 apart in both ASCII and the accented Latin-1 range, so one
  // table serves both: 'A' with 0x03 looks up 'a', finds 0xE3 and returns 0xC3.
  if (capital) b = static_cast<unsigned char>(b + 0x20);
  // For each mark, the small letters it composes with and what they give.
  std::string_view letters;
  // Must keep the order and length of `letters`, since one index serves both.
  std::string_view composed;
  switch (mark) {
    case 0x00:  // grave
      letters = "aeiou";
      composed = "\xE0\xE8\xEC\xF2\xF9";
      break;
    case 0x01:  // acute
      letters = "aeiou";
      composed = "\xE1\xE9\xED\xF3\xFA";
      break;
    case 0x02:  // circumflex
      letters = "aeiou";
      composed = "\xE2\xEA\xEE\xF4\xFB";
      break;
    case 0x03:  // tilde
      letters = "ano";
      composed = "\xE3\xF1\xF5";
      break;
    case 0x08:  // diaeresis
      letters = "aeiou";
      composed = "\xE4\xEB\xEF\xF6\xFC";
      break;
    case 0x27:  // cedilla
      letters = "c";
      composed = "\xE7";
      break;
    default:
      return 0;
  }
  std::size_t at = letters.find(static_cast<char>(b));
  if (at == std::string_view::npos) return 0;
  unsigned char c = static_cast<unsigned char>(composed[at]);
  return static_cast<char>(capital ? c - 0x20 : c);
}

bool may_hold_marks(const char* data, std::size_t size) {
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= size; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
    // Clearing the lowest bit turns CD into CC, so one comparison finds both.
    __m128i lead = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFE))),
                                  _mm_set1_epi8(static_cast<char>(0xCC)));
    if (_mm_movemask_epi8(lead) != 0) return true;
  }
#endif
  for (; k < size; ++k) {
    if ((static_cast<unsigned char>(data[k]) & 0xFE) == 0xCC) return true;
  }
  return false;
}

void compose_line(std::string_view line, composed_line& out) {
  out.text.clear();
  out.from.clear();
  const char* p = line.data();
  std::size_t n = line.size();
  auto put = [&out](char c, std::size_t at) {
    out.text.push_back(c);
    out.from.push_back(at);
  };
  for (std::size_t k = 0; k < n;) {
    unsigned char c = static_cast<unsigned char>(p[k]);
    // A word character: an ASCII one, or C2/C3 and a continuation byte
    // that make one.
    std::size_t size = 0;
    if (c < 0x80) {
      size = is_letter(static_cast<char>(c)) ? 1 : 0;
    } else if ((c == 0xC2 || c == 0xC3) && k + 1 < n &&
               (static_cast<unsigned char>(p[k + 1]) & 0xC0) == 0x80) {
      char latin1 = latin1_of_pair(c, static_cast<unsigned char>(p[k + 1]));
      size = is_letter(latin1) ? 2 : 0;
    }
    // `size` never passes the end of the line, so the subtraction cannot wrap.
    int mark = size > 0 ? mark_at(p + k + size, n - k - size) : -1;
    if (mark < 0) {
      // Not a letter with marks: its bytes as they are.
      std::size_t bytes = size > 0 ? size : 1;
      for (std::size_t j = 0; j < bytes; ++j) put(p[k + j], k + j);
      k += bytes;
      continue;
    }
    std::size_t after = k + size + 2;
    bool more = mark_at(p + after, n - after) >= 0;
    // The table's bases are all ASCII, so a two-byte letter never composes, nor does one with a
    // second mark.
    char composed = size == 1 && !more ? compose_mark(static_cast<char>(c), mark) : 0;
    if (composed != 0) {
      unsigned char u = static_cast<unsigned char>(composed);
      // For e CC 81 at offset 0, E9 is written as C3 A9 with offsets 0 and 1, and reading resumes
      // at 3.
      put(static_cast<char>(0xC0 | (u >> 6)), k);
      put(static_cast<char>(0x80 | (u & 0x3F)), k + 1);
      k = after;
      continue;
    }
    put(' ', k);
    while (mark_at(p + after, n - after) >= 0) after += 2;
    k = after;
  }
  // Lets a token that ends the text look up its end offset.
  out.from.push_back(n);
}

}  // namespace neocand
