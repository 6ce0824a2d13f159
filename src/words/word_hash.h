// Hashing and comparing the short byte strings that words are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace neocand {

namespace detail {

// The 128-bit product of a and b, its halves folded together: the mixing
// step ("mum") of Wang Yi's wyhash, whose three constants follow.
inline std::uint64_t mum(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline constexpr std::uint64_t k0 = 0xa0761d6478bd642full;
inline constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbull;
inline constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ull;

}  // namespace detail

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Byte equality of two runs of n bytes, without a call for short runs.
inline bool equal_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return load64(a) == load64(b) && load64(a + n - 8) == load64(b + n - 8);
  }
  if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The bytes of a word of at most 8 bytes packed into 64 bits: for words of
// the same length, equal packings mean equal words.
inline std::uint64_t pack_short(const char* p, std::size_t n) {
  if (n >= 4) return load32(p) | (std::uint64_t{load32(p + n - 4)} << 32);
  if (n == 0) return 0;
  return std::uint64_t{static_cast<unsigned char>(p[0])} |
         (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
         (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
}

// True when one of the n bytes at p is 0x80 or more: a few word-sized
// loads, overlapping, instead of a loop over the bytes.
inline bool has_high_byte(const char* p, std::size_t n) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  if (n >= 8) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k + 8 <= n; k += 8) any |= load64(p + k);
    return ((any | load64(p + n - 8)) & high) != 0;
  }
  if (n >= 4) return ((load32(p) | load32(p + n - 4)) & 0x80808080u) != 0;
  std::uint32_t any = 0;
  for (std::size_t k = 0; k < n; ++k) any |= static_cast<unsigned char>(p[k]);
  return (any & 0x80) != 0;
}

// Equality of two words, byte for byte.
inline bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && equal_bytes(a.data(), b.data(), a.size());
}

// A well-mixed 64-bit hash of the bytes of `word`: wyhash's reading of short
// inputs (up to 8 bytes as two overlapping 4-byte loads or three single
// bytes, longer ones 8 bytes at a time with an overlapping last load) and
// its mixing, simplified to one lane.
inline std::uint64_t hash_word(std::string_view word) {
  using detail::k0;
  using detail::k1;
  using detail::k2;
  using detail::mum;
  const char* p = word.data();
  std::size_t n = word.size();
  std::uint64_t h = k0 ^ n;
  if (n > 8) {
    std::size_t left = n;
    while (left > 8) {
      h = mum(h ^ load64(p), k1);
      p += 8;
      left -= 8;
    }
    // The last 8 bytes, overlapping what came before.
    return mum(mum(h ^ load64(word.data() + n - 8), k2), k1);
  }
  std::uint64_t k;
  if (n >= 4) {
    k = (std::uint64_t{load32(p)} << 32) | load32(p + n - 4);
  } else if (n > 0) {
    k = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
        (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
        static_cast<unsigned char>(p[n - 1]);
  } else {
    k = 0;
  }
  return mum(mum(h ^ k, k2), k1);
}

}  // namespace neocand
