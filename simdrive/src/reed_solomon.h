// Reed-Solomon codes over GF(256), the drive's error-correcting code.
//
// Field polynomial x^8 + x^4 + x^3 + x^2 + 1 (11Dh), primitive element 2. A code
// with p check symbols has the generator polynomial (x - a^0)(x - a^1)...(x - a^(p-1))
// and corrects up to p/2 wrong symbols anywhere in a codeword. Codewords are
// shortened: any length up to 255 symbols, message first, check symbols last, the
// first symbol the highest power.
#pragma once

#include <cstdint>
#include <span>

namespace simdrive::rs {

constexpr size_t kMaxCodeword = 255;
constexpr size_t kMaxCheckSymbols = 16;

// The check symbols of a message: check.size() of them (2 to kMaxCheckSymbols);
// message.size() + check.size() must not exceed kMaxCodeword.
void Encode(std::span<const uint8_t> message, std::span<uint8_t> check);

// The syndromes S0..S(p-1) of a received codeword (p = syndromes.size()): all zero
// for a codeword of the code.
void Syndromes(std::span<const uint8_t> codeword, std::span<uint8_t> syndromes);

// Puts right, in place, a codeword with `checkSymbols` check symbols at its end.
// Returns the number of symbols changed (0 for a clean codeword), or -1 when the
// errors are more than the code can correct; the codeword is then left as it was.
int Correct(std::span<uint8_t> codeword, size_t checkSymbols);

}  // namespace simdrive::rs
