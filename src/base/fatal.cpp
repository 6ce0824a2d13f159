#include "fatal.h"

#include <cstring>
#include <new>

namespace neocand {

namespace {

// Each thread's own: in a corpus run, small texts are read side by side,
// one a thread.
thread_local std::string activity_name;
thread_local std::string activity_doing = "starting";

std::string message_for(std::string_view what, std::string_view name) {
  std::string message = "\tERROR: can not ";
  message += what;
  message += " file ";
  message += name;
  message += '\n';
  return message;
}

}  // namespace

std::string reason_line(std::string_view name, std::string_view text) {
  std::string line = "neocand: ";
  if (!name.empty()) {
    line += name;
    line += ": ";
  }
  line += text;
  line += '\n';
  return line;
}

void fatal_file(std::string_view what, std::string_view name, int error, std::string_view context) {
  std::string why;
  if (error != 0) {
    char buffer[256];
    why = strerror_r(error, buffer, sizeof buffer);
  }
  if (!context.empty()) {
    if (!why.empty()) why += ' ';
    why += context;
  }
  std::string reason = why.empty() ? "" : reason_line(name, why);
  // A path that looks like an option probably is a mistyped one.
  if (what == "open" && !name.empty() && name[0] == '-') {
    reason += reason_line(name, "no such option (see neocand --help)");
  }
  throw fatal_error(message_for(what, name), reason);
}

void fatal_file_because(std::string_view what, std::string_view name, std::string_view cause) {
  throw fatal_error(message_for(what, name), reason_line(name, cause));
}

void fatal_file_about(std::string_view what, std::string_view name, std::string_view about,
                      std::string_view cause) {
  throw fatal_error(message_for(what, name), reason_line(about, cause));
}

void set_activity(std::string_view name, std::string_view doing) {
  activity_name = name;
  activity_doing = doing;
}

std::string out_of_memory_reason() {
  return reason_line(activity_name, "out of memory while " + activity_doing);
}

failure failure_of(std::exception_ptr caught) {
  // The reason for running out of memory, or a fixed one when even that
  // cannot be made.
  auto memory_reason = [] {
    try {
      return out_of_memory_reason();
    } catch (...) {
      return std::string("neocand: out of memory\n");
    }
  };
  try {
    std::rethrow_exception(caught);
  } catch (const fatal_error& e) {
    return {e.what(), e.reason(), false};
  } catch (const startup_out_of_memory&) {
    return {"ERROR: out of memory!\n", "neocand: out of memory at start-up\n", true};
  } catch (const std::bad_alloc&) {
    return {"ERROR: out of memory\n", memory_reason(), true};
  } catch (const std::length_error&) {
    return {"ERROR: out of memory\n", memory_reason(), true};
  }
}

}  // namespace neocand
