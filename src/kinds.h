// The kind of a candidate: what a reviewer can set aside at a glance.
//
//   number   made only of digits, hyphens, ª and °
//   code     starts with a hyphen, or at least half of its occurrences
//            touch '/', '\', '_', '@' or '=', or are joined to a word
//            character by '.' or ':' (pieces of paths, files, addresses
//            and options)
//   foreign  held by a --foreign list
//   name     capitalized in at least 90% of its occurrences, at least one
//            of them not at the start of a sentence
//   typo     its near entry differs from it only in diacritics
//
// The first that holds is its kind; none, and it has no kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding.h"

namespace neocand {

// What the rules look at. Words are folded, in Latin-1.
struct kind_evidence {
  std::string_view candidate;
  std::uint64_t count = 0;
  std::uint64_t capitalized = 0;
  std::uint64_t capitalized_inside = 0;  // not at the start of a sentence
  std::uint64_t code_like = 0;
  bool foreign = false;
  std::string_view near;  // empty when there is none
};

// "number", "code", "foreign", "name", "typo", or empty.
std::string_view kind_of(const kind_evidence& e);

// The rules, in their order.
bool is_number(std::string_view candidate);
bool is_code(const kind_evidence& e);
bool is_name(const kind_evidence& e);
bool is_typo(std::string_view candidate, std::string_view near);

// What one occurrence tells, for the counts of kind_evidence. The
// occurrence is line[start, end), in `encoding`.
//
// Code-like: the character just before it or just after it is '/', '\',
// '_', '@' or '=', or is '.' or ':' with a word character on its other
// side: each word of /etc/inetd.conf, www.debian.org, root@host or
// eth0:1 is.
bool is_code_like(std::string_view line, std::size_t start, std::size_t end,
                  text_encoding encoding);
// At the start of a sentence: nothing but spaces and tabs before it in
// the line, or '.', '!', '?' or ':' and then only spaces and tabs.
bool starts_sentence(std::string_view line, std::size_t start);

}  // namespace neocand
