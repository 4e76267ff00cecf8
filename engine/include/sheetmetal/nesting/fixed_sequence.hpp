// A small linear congruential sequence: the same numbers on every platform,
// so searches that draw from it decide alike natively and in WebAssembly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm::nesting {

struct FixedSequence {
  uint64_t state;
  // A number below n (n > 0).
  size_t below(size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>((state >> 33) % n);
  }
};

}  // namespace sm::nesting
