#include "test_points.h"

#ifdef NEOCAND_TEST_SWITCHES

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "interrupts.h"

namespace neocand {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

const std::string point = variable("NEOCAND_TEST_POINT");
const std::string fault = variable("NEOCAND_TEST_FAULT");
const std::string memory = variable("NEOCAND_TEST_MEMORY");
const std::string cores = variable("NEOCAND_TEST_CORES");

}  // namespace

void test_point(std::string_view name) {
  if (point.empty() || point.size() <= name.size() || point.compare(0, name.size(), name) != 0 ||
      point[name.size()] != ':') {
    return;
  }
  std::string_view action = std::string_view(point).substr(name.size() + 1);
  if (action == "kill") raise(SIGKILL);
  if (action == "stop") raise(SIGSTOP);
  if (action == "pause") {
    std::fflush(stdout);
    std::fprintf(stderr, "neocand: paused at %.*s\n", static_cast<int>(name.size()), name.data());
    std::fflush(stderr);
    // Waits for a signal: the thread that waits for them ends the run, or,
    // where none could start, this one takes it.
    for (;;) {
      check_interrupts();
      ::usleep(10000);
    }
  }
}

bool test_fault(std::string_view name) {
  return !fault.empty() && fault == name;
}

std::size_t test_memory_budget(std::size_t otherwise) {
  if (memory.empty()) return otherwise;
  return static_cast<std::size_t>(std::strtoull(memory.c_str(), nullptr, 10));
}

unsigned test_cores(unsigned otherwise) {
  if (cores.empty()) return otherwise;
  unsigned long n = std::strtoul(cores.c_str(), nullptr, 10);
  return n > 0 && n <= 4096 ? static_cast<unsigned>(n) : otherwise;
}

}  // namespace neocand

#else

// The release build: no switch is read, and the program runs as if the
// points were not there.
namespace neocand {

void test_point(std::string_view) {}

bool test_fault(std::string_view) {
  return false;
}

std::size_t test_memory_budget(std::size_t otherwise) {
  return otherwise;
}

unsigned test_cores(unsigned otherwise) {
  return otherwise;
}

}  // namespace neocand

#endif
