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
  ASSERT_EQ(neocand_test::run_in(dir, "mkfifo fifo").status, 0);
  std::size_t before = open_descriptors();
  for (int k = 0; k < 100; ++k) {
    EXPECT_THROW(input_file in(dir / "a-directory"), fatal_error);
    EXPECT_THROW(input_file in(dir / "missing"), fatal_error);
    EXPECT_THROW(input_file in(dir / "fifo"), fatal_error);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// A text that is not a regular file is refused at once, without waiting
// on a FIFO that has no writer or copying a device that never ends.
TEST(InputFile, ATextMustBeARegularFile) {
  neocand_test::temp_dir dir;
  ASSERT_EQ(neocand_test::run_in(dir, "mkfifo fifo").status, 0);
  for (const std::string& path :
       {dir / "fifo", std::string("/dev/zero"), std::string("/dev/null")}) {
    try {
      input_file in(path);
      ADD_FAILURE() << path << " was read";
    } catch (const fatal_error& e) {
      EXPECT_EQ(std::string(e.what()), "\tERROR: can not read file " + path + "\n");
      EXPECT_EQ(e.reason(), "neocand: " + path + ": not a regular file\n");
    }
  }
}

// A list may come through a FIFO whose writer comes later: it is waited
// for, as a plain open would have waited, and read to its end.
TEST(InputFile, AListThroughAFifoWaitsForItsWriter) {
  neocand_test::temp_dir dir;
  ASSERT_EQ(
      neocand_test::run_in(dir, "mkfifo fifo; (sleep 0.3; printf 'a\\nb\\n' > fifo) &").status, 0);
  input_file in(dir / "fifo", input_kind::stream_too);
  ASSERT_EQ(in.size(), 4u);
  std::string bytes(4, '\0');
  in.read_at(0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, "a\nb\n");
  EXPECT_EQ(input_file("/dev/null", input_kind::stream_too).size(), 0u);
}

}  // namespace
}  // namespace neocand
