// The floor for any tool that must look at every byte: reads a file in
// large blocks and counts its tokens (runs of neocand's word characters,
// tested with the same 256-entry table). Prints the count.
#include <cstdio>
#include <vector>

#include "language_res.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tokenize FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> buf(1 << 20);
  unsigned long long tokens = 0;
  bool in_word = false;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (std::size_t k = 0; k < n; ++k) {
      bool w = neocand::letter_table[buf[k]] != 0;
      tokens += w && !in_word;
      in_word = w;
    }
  }
  std::fclose(f);
  std::printf("%llu\n", tokens);
  return 0;
}
