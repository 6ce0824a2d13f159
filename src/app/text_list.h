// The texts of a corpus run, as a file lists them (--files-from,
// --files0-from).
#pragma once

#include <string>
#include <vector>

namespace neocand {

enum class list_separator {
  line_feed,  // one path a line; a CR before the line feed is part of it
  nul,        // paths separated by NUL bytes, as find -print0 writes them
};

// The paths the file at `path` lists ("-": standard input), in order,
// empty ones left out. Ends the run with "can not open file" or "can not
// read file" and the reason when the list cannot be read.
std::vector<std::string> read_text_list(const std::string& path, list_separator separator);

// The bytes of the file at `path` ("-": standard input), which may be a
// pipe or a FIFO; ends the run as read_text_list does.
std::string read_list_bytes(const std::string& path);

// The paths of `list` without those that name a file already named before
// it (the same path twice, or two spellings of one file); each one left
// out goes into `repeated` with the path it repeats.
struct repeated_text {
  std::string path;
  std::string first;
};
std::vector<std::string> distinct_texts(const std::vector<std::string>& list,
                                        std::vector<repeated_text>& repeated);

}  // namespace neocand
