#include "console.h"

#include <cstdio>

namespace neocand {

void say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void progress_dot() {
  std::fputc('.', stdout);
  std::fflush(stdout);
}

}  // namespace neocand
