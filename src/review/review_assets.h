// The review page's template, made at build time from the files of review/
// (review/embed.cmake): the HTML with its style and script inline and the
// hashes of both in its Content-Security-Policy, cut where the title and
// the data go.
#pragma once

#include <string_view>

namespace neocand::review_assets {

extern const std::string_view head;    // up to the title
extern const std::string_view middle;  // from the title to the data
extern const std::string_view tail;    // from the data on

}  // namespace neocand::review_assets
