// The program's word tables and the dictionary loader.
//
// `dic` holds every distinct folded entry of the dictionaries, `new_` every
// distinct folded candidate of the text (and `foreign_` the entries of the
// foreign lists). Both live in word_tables.cpp and
// are written only there; other files reach them through these functions.
// Every word in them is in its Latin-1 form, folded (see encoding.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "word_set.h"

namespace neocand {

// Empties both tables and allocates the folding buffer. Called once, first.
void initialize_variables();
// Releases both tables and the folding buffer.
void finalize_variables();

// 1 when the folded `word` is a dictionary entry, else 0.
int consult(std::string_view word);

// 1 the first time the folded `word` is met as a candidate (it is then
// recorded in `new_`), 0 on every later call.
int is_newword(std::string_view word);
// How many words `new_` holds.
std::size_t new_words();

// The dictionary table, for readers that keep caches of their own (the
// scan's threads) and for the search of words one edit away. Read-only
// while they use it.
const word_set& dictionary();

// Adds every non-empty line of the file, folded, to `dic`: a Latin-1 list
// as it is, a UTF-8 one turned into Latin-1 (an entry with a character
// outside Latin-1 can match no word and is left out). Prints a progress
// dot every 10000 lines, and on standard error a note when the file holds
// UTF-8 but is not valid UTF-8, and another when it looks like a hunspell
// dictionary (its first line is a number and most of its lines hold a
// '/'). The work is shared among the cores.
void read_dictionary(const std::string& filename);

// The same for a list of foreign words (--foreign), which names a
// candidate's kind and excludes nothing; foreign_words() holds them.
void read_foreign_list(const std::string& filename);
const word_set& foreign_words();

// Adds one folded Latin-1 word to `dic`, as the loader does.
void add_to_dictionary(std::string_view word);

}  // namespace neocand
