// Names read as machine words: unaligned loads, comparisons a word at a
// time, and short names packed into two words, for the tables and the
// keywords alike.  It builds on nothing of the program.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ranfel {

inline std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint32_t load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// True when a[0..n) and b[0..n) hold the same bytes; words are compared,
// the last one overlapping the one before it.
inline bool same_bytes(const char* a, const char* b, int n) {
  if (n >= 8) {
    for (int i = 0; i + 8 < n; i += 8)
      if (load64(a + i) != load64(b + i)) return false;
    return load64(a + n - 8) == load64(b + n - 8);
  }
  if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A name of 1 to 16 characters packed into two words, the bytes after it
// zero; false for a longer name.  A name holds no NUL, so the words tell
// its length too.
struct Packed {
  std::uint64_t word[2] = {0, 0};
};

inline bool pack(const char* name, int len, Packed* p) {
  if (len < 1 || len > 16) return false;
  if (len > 8) {
    p->word[0] = load64(name);
    p->word[1] = load64(name + len - 8) >> (8 * (16 - len));
  } else if (len >= 4) {
    p->word[0] = load32(name) | static_cast<std::uint64_t>(load32(name + len - 4)) << (8 * (len - 4));
  } else {
    for (int i = 0; i < len; ++i)
      p->word[0] |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
  }
  return true;
}

// pack for a name followed by at least 16 - len readable bytes, in one
// load where the processor has SSE2; returns whether a byte of the name is
// 128 or more.  The name has 1 to 16 characters.
inline bool pack_padded(const char* name, int len, Packed* p) {
#if defined(__SSE2__)
  static const unsigned char ones[32] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255};
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
  x = _mm_and_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ones + 16 - len)));
  p->word[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
  p->word[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
  return _mm_movemask_epi8(x) != 0;
#else
  pack(name, len, p);
  return ((p->word[0] | p->word[1]) & 0x8080808080808080ull) != 0;
#endif
}

}  // namespace ranfel
