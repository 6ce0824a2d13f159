/*
 * Turns a failure into a thrown fatal_error; fatal_file only builds its message and passes it to
 * fatal.
 */
#include "fatal.h"

namespace neocand {

void fatal(std::string_view message) {
  throw fatal_error(std::string(message));
}

void fatal_file(std::string_view what, std::string_view name) {
  std::string message = "\tERROR: can not ";
  message += what;
  message += " file ";
  message += name;
  message += '\n';
  fatal(message);
}

}  // namespace neocand
