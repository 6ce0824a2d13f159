#include "kinds.h"

namespace neocand {

std::string_view kind_of(const kind_evidence&) {
  return {};
}

}  // namespace neocand
