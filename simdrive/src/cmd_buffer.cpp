// READ BUFFER and WRITE BUFFER: the drive's data buffer, reached without the
// medium. Microcode download (modes 4 and 5) is not part of this firmware yet.
#include <algorithm>

#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

constexpr uint8_t kCombined = 0;    // 4-byte header, then data from offset 0
constexpr uint8_t kData = 2;        // data at a buffer offset
constexpr uint8_t kDescriptor = 3;  // READ BUFFER: the buffer's capacity

struct BufferCdb {
  uint8_t Mode;
  uint8_t Id;
  uint64_t Offset;
  uint64_t Length;
};

BufferCdb Parse(const Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  if (b1 & 0x18) ThrowInvalidCdbField(1);
  BufferCdb c{static_cast<uint8_t>(b1 & 0x07), rq.Cdb[2], GetBe24(rq.Cdb, 3), GetBe24(rq.Cdb, 6)};
  if (c.Id != 0) ThrowInvalidCdbField(2);  // one buffer
  if (c.Mode == kCombined && c.Offset != 0) ThrowInvalidCdbField(3);
  return c;
}

// The bus moves about five bytes a microsecond.
uint64_t BusUs(uint64_t bytes) { return bytes / 5; }

}  // namespace

void WriteBuffer(Target& t, Request& rq) {
  const BufferCdb c = Parse(rq);
  const uint64_t capacity = t.Buffer.size();
  if (c.Mode == kCombined) {
    if (c.Length == 0) return;
    if (c.Length < 4) ThrowSense(key::kIllegalRequest, 0x1A);
    if (c.Length - 4 > capacity) ThrowInvalidCdbField(6);
    const auto in = ReceiveData(rq, c.Length);
    std::copy(in.begin() + 4, in.end(), t.Buffer.begin());
  } else if (c.Mode == kData) {
    if (c.Offset > capacity || c.Length > capacity - c.Offset) ThrowInvalidCdbField(3);
    const auto in = ReceiveData(rq, c.Length);
    std::copy(in.begin(), in.end(), t.Buffer.begin() + static_cast<ptrdiff_t>(c.Offset));
  } else {
    ThrowInvalidCdbField(1, 2);
  }
  rq.ServiceUs += BusUs(c.Length);
}

void ReadBuffer(Target& t, Request& rq) {
  const BufferCdb c = Parse(rq);
  const uint64_t capacity = t.Buffer.size();
  std::array<uint8_t, 4> head{};
  if (c.Mode == kCombined) {
    PutBe24(head, 1, capacity);
    // Header and data go out as one transfer, cut at the allocation and the caller's buffer.
    SendData(rq, head, c.Length);
    const uint64_t room = std::min<uint64_t>(c.Length, rq.Data.size());
    rq.Overrun = std::min<uint64_t>(c.Length, 4 + capacity) > rq.Data.size();
    if (room > 4) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(room - 4, capacity));
      std::copy_n(t.Buffer.begin(), n, rq.Data.begin() + 4);
      rq.Transferred = static_cast<uint32_t>(4 + n);
    }
  } else if (c.Mode == kData) {
    if (c.Offset > capacity) ThrowInvalidCdbField(3);
    SendData(rq, std::span(t.Buffer).subspan(static_cast<size_t>(c.Offset)), c.Length);
  } else if (c.Mode == kDescriptor) {
    PutBe24(head, 1, capacity);  // byte 0: offset boundary 0, any byte
    SendData(rq, head, c.Length);
  } else {
    ThrowInvalidCdbField(1, 2);
  }
  rq.ServiceUs += BusUs(rq.Transferred);
}

}  // namespace simdrive
