// The floor for any tool that must look at every byte: reads a file in
// large blocks and counts its tokens (runs of the same word characters as
// neocand's) with a 256-entry table. Prints the count.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool word_byte[256];

void init_table() {
  auto mark = [](int from, int to) {
    for (int c = from; c <= to; ++c) word_byte[c] = true;
  };
  mark('a', 'z');
  mark('A', 'Z');
  mark('0', '9');
  mark('-', '-');
  mark(0xE0, 0xE4);
  mark(0xE7, 0xEF);
  mark(0xF1, 0xF6);
  mark(0xF9, 0xFC);
  mark(0xC0, 0xC4);
  mark(0xC7, 0xCF);
  mark(0xD1, 0xD6);
  mark(0xD9, 0xDC);
  mark(0xAA, 0xAA);
  mark(0xB0, 0xB0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tokenize FILE\n");
    return 2;
  }
  init_table();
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
      bool w = word_byte[buf[k]];
      tokens += w && !in_word;
      in_word = w;
    }
  }
  std::fclose(f);
  std::printf("%llu\n", tokens);
  return 0;
}
