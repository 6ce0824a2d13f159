// The run's console: phase lines, progress dots and the summary, all on
// standard output.
#pragma once

#include <string_view>

namespace neocand {

void say(std::string_view text);

// One progress dot, shown at once.
void progress_dot();

}  // namespace neocand
