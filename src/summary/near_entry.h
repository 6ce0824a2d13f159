// The near entry of a candidate: the likeliest correction of a typo, a
// dictionary entry one edit away.
#pragma once

#include <string>
#include <string_view>

#include "word_set.h"

namespace neocand {

// The entry of `dictionary` one edit away from the folded Latin-1 `word` of
// four characters or more (one word character inserted, deleted or
// replaced, or two adjacent characters swapped), preferring one that
// differs from it only in a diacritic, then the first in byte order; empty
// when there is none, at once for a word longer than every entry but by
// one.
std::string near_entry(std::string_view word, const word_set& dictionary);

}  // namespace neocand
