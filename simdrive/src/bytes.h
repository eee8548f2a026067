// Fixed-width text fields and a small serialiser for the drive's own records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"

namespace simdrive {

// The big-endian field helpers are the console's too (protocol/bytes.h).
using protocol::GetBe;
using protocol::GetBe16;
using protocol::GetBe24;
using protocol::GetBe32;
using protocol::GetBe64;
using protocol::PutBe;
using protocol::PutBe16;
using protocol::PutBe24;
using protocol::PutBe32;
using protocol::PutBe64;

// Copies text into a fixed-width ASCII field padded with blanks (inquiry strings).
inline void PutText(std::span<uint8_t> bytes, size_t offset, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// Appends big-endian values to a byte vector (nvram records).
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : Out_(out) {}
  void U8(uint8_t v) { Out_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void Bytes(std::span<const uint8_t> b) { Out_.insert(Out_.end(), b.begin(), b.end()); }
  // A length-prefixed string of at most 255 bytes.
  void Text(std::string_view s) {
    U8(static_cast<uint8_t>(s.size() > 255 ? 255 : s.size()));
    Out_.insert(Out_.end(), s.begin(), s.begin() + (s.size() > 255 ? 255 : s.size()));
  }

 private:
  void Put(uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;) Out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& Out_;
};

// Reads what ByteWriter wrote; any read past the end sets failed() and yields zeros,
// so a damaged record is detected once at the end instead of at every field.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : In_(in) {}
  uint8_t U8() { return static_cast<uint8_t>(Get(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
  uint64_t U64() { return Get(8); }
  std::span<const uint8_t> Bytes(size_t n) {
    if (!Need(n)) return {};
    auto out = In_.subspan(Pos_, n);
    Pos_ += n;
    return out;
  }
  std::string Text() {
    auto b = Bytes(U8());
    return std::string(b.begin(), b.end());
  }
  bool Failed() const { return Failed_; }
  bool AtEnd() const { return Pos_ == In_.size(); }

 private:
  bool Need(size_t n) {
    if (Failed_ || In_.size() - Pos_ < n) {
      Failed_ = true;
      return false;
    }
    return true;
  }
  uint64_t Get(size_t width) {
    if (!Need(width)) return 0;
    uint64_t v = GetBe(In_, Pos_, width);
    Pos_ += width;
    return v;
  }
  std::span<const uint8_t> In_;
  size_t Pos_ = 0;
  bool Failed_ = false;
};

}  // namespace simdrive
