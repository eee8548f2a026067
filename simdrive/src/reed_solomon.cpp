#include "reed_solomon.h"

#include <algorithm>
#include <array>

namespace simdrive::rs {

namespace {

struct Field {
  std::array<uint8_t, 512> Exp{};  // doubled, so a product needs no reduction modulo 255
  std::array<uint8_t, 256> Log{};
  constexpr Field() {
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
      Exp[i] = static_cast<uint8_t>(x);
      Log[x] = static_cast<uint8_t>(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (unsigned i = 255; i < 512; ++i) Exp[i] = Exp[i - 255];
  }
};

constexpr Field kField;

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  return a == 0 || b == 0 ? 0 : kField.Exp[kField.Log[a] + kField.Log[b]];
}
constexpr uint8_t Div(uint8_t a, uint8_t b) {  // b != 0
  return a == 0 ? 0 : kField.Exp[kField.Log[a] + 255 - kField.Log[b]];
}
constexpr uint8_t Pow(unsigned exponent) { return kField.Exp[exponent % 255]; }

// A polynomial with its lowest power first.
struct Poly {
  std::array<uint8_t, kMaxCheckSymbols + 1> C{};
  size_t Degree = 0;
  uint8_t At(uint8_t x) const {
    uint8_t v = 0;
    for (size_t i = Degree + 1; i-- > 0;) v = static_cast<uint8_t>(Mul(v, x) ^ C[i]);
    return v;
  }
};

// Berlekamp-Massey: the error locator polynomial of the syndromes.
Poly ErrorLocator(std::span<const uint8_t> s) {
  Poly locator, previous;
  locator.C[0] = previous.C[0] = 1;
  size_t errors = 0, shift = 1;
  uint8_t lastDiscrepancy = 1;
  for (size_t n = 0; n < s.size(); ++n) {
    uint8_t d = s[n];
    for (size_t i = 1; i <= errors; ++i) d ^= Mul(locator.C[i], s[n - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const Poly saved = locator;
    const uint8_t factor = Div(d, lastDiscrepancy);
    for (size_t i = 0; i + shift <= kMaxCheckSymbols && i <= previous.Degree; ++i) {
      locator.C[i + shift] ^= Mul(factor, previous.C[i]);
    }
    locator.Degree = std::max(locator.Degree, std::min(previous.Degree + shift, kMaxCheckSymbols));
    if (2 * errors <= n) {
      errors = n + 1 - errors;
      previous = saved;
      lastDiscrepancy = d;
      shift = 1;
    } else {
      ++shift;
    }
  }
  while (locator.Degree > 0 && locator.C[locator.Degree] == 0) --locator.Degree;
  // More errors than the syndromes can place shows as a locator of too high a degree.
  if (locator.Degree != errors) locator.Degree = kMaxCheckSymbols + 1;
  return locator;
}

}  // namespace

void Encode(std::span<const uint8_t> message, std::span<uint8_t> check) {
  const size_t p = check.size();
  // The generator, highest power first: g[0] = 1.
  std::array<uint8_t, kMaxCheckSymbols + 1> g{};
  g[0] = 1;
  for (size_t i = 0; i < p; ++i) {
    for (size_t j = i + 1; j > 0; --j) g[j] ^= Mul(g[j - 1], Pow(static_cast<unsigned>(i)));
  }
  // The remainder of message * x^p divided by g, by long division in a shift register.
  std::fill(check.begin(), check.end(), 0);
  for (uint8_t m : message) {
    const uint8_t feedback = m ^ check[0];
    for (size_t j = 0; j + 1 < p; ++j) check[j] = check[j + 1] ^ Mul(feedback, g[j + 1]);
    check[p - 1] = Mul(feedback, g[p]);
  }
}

void Syndromes(std::span<const uint8_t> codeword, std::span<uint8_t> syndromes) {
  for (size_t i = 0; i < syndromes.size(); ++i) {
    const uint8_t root = Pow(static_cast<unsigned>(i));
    uint8_t v = 0;
    for (uint8_t symbol : codeword) v = static_cast<uint8_t>(Mul(v, root) ^ symbol);
    syndromes[i] = v;
  }
}

int Correct(std::span<uint8_t> codeword, size_t checkSymbols) {
  const size_t n = codeword.size();
  std::array<uint8_t, kMaxCheckSymbols> s{};
  const auto syndromes = std::span(s).first(checkSymbols);
  Syndromes(codeword, syndromes);
  if (std::all_of(syndromes.begin(), syndromes.end(), [](uint8_t v) { return v == 0; })) return 0;

  const Poly locator = ErrorLocator(syndromes);
  if (locator.Degree == 0 || 2 * locator.Degree > checkSymbols) return -1;

  // Chien search over the positions the shortened codeword has: symbol j stands at
  // power n-1-j, so its locator is a^(n-1-j).
  std::array<size_t, kMaxCheckSymbols> where{};
  std::array<uint8_t, kMaxCheckSymbols> locators{};
  size_t found = 0;
  for (size_t j = 0; j < n && found < locator.Degree + 1; ++j) {
    const unsigned power = static_cast<unsigned>(n - 1 - j);
    if (locator.At(Pow(255 - power % 255)) == 0) {
      if (found == locator.Degree) return -1;
      where[found] = j;
      locators[found] = Pow(power);
      ++found;
    }
  }
  if (found != locator.Degree) return -1;  // roots outside the codeword: not correctable

  // Forney: the error evaluator is S(x) * locator(x) mod x^p.
  Poly evaluator;
  evaluator.Degree = checkSymbols - 1;
  for (size_t i = 0; i < checkSymbols; ++i) {
    for (size_t k = 0; k <= std::min(i, locator.Degree); ++k) evaluator.C[i] ^= Mul(s[i - k], locator.C[k]);
  }
  Poly derivative;  // in characteristic 2 only the odd powers survive
  derivative.Degree = locator.Degree > 0 ? locator.Degree - 1 : 0;
  for (size_t i = 1; i <= locator.Degree; i += 2) derivative.C[i - 1] = locator.C[i];

  std::array<uint8_t, kMaxCheckSymbols> magnitudes{};
  for (size_t k = 0; k < found; ++k) {
    const uint8_t inverse = Div(1, locators[k]);
    const uint8_t denominator = derivative.At(inverse);
    if (denominator == 0) return -1;
    magnitudes[k] = Mul(locators[k], Div(evaluator.At(inverse), denominator));
    if (magnitudes[k] == 0) return -1;
  }
  for (size_t k = 0; k < found; ++k) codeword[where[k]] ^= magnitudes[k];
  // A decoder can land on a codeword that is not the one recorded only if the
  // syndromes agree with it; make sure they are all zero now.
  Syndromes(codeword, syndromes);
  if (!std::all_of(syndromes.begin(), syndromes.end(), [](uint8_t v) { return v == 0; })) {
    for (size_t k = 0; k < found; ++k) codeword[where[k]] ^= magnitudes[k];
    return -1;
  }
  return static_cast<int>(found);
}

}  // namespace simdrive::rs
