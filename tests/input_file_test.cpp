#include "input_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fatal.h"
#include "test_util.h"

namespace neocand {
namespace {

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An input that cannot be read ends the run, and leaves no descriptor
// open behind it (a corpus run opens thousands).
TEST(InputFile, AFailedOpenLeavesNoDescriptor) {
  neocand_test::temp_dir dir;
  std::filesystem::create_directory(dir / "a-directory");
  std::size_t before = open_descriptors();
  for (int k = 0; k < 100; ++k) {
    EXPECT_THROW(input_file in(dir / "a-directory"), fatal_error);
    EXPECT_THROW(input_file in(dir / "missing"), fatal_error);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace neocand
