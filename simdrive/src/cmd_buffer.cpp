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
  uint8_t mode;
  uint8_t id;
  uint64_t offset;
  uint64_t length;
};

BufferCdb Parse(const Request& rq) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;
  if (b1 & 0x18) ThrowInvalidCdbField(1);
  BufferCdb c{static_cast<uint8_t>(b1 & 0x07), rq.cdb[2], GetBe24(rq.cdb, 3), GetBe24(rq.cdb, 6)};
  if (c.id != 0) ThrowInvalidCdbField(2);  // one buffer
  if (c.mode == kCombined && c.offset != 0) ThrowInvalidCdbField(3);
  return c;
}

// The bus moves about five bytes a microsecond.
uint64_t BusUs(uint64_t bytes) { return bytes / 5; }

}  // namespace

void WriteBuffer(Target& t, Request& rq) {
  const BufferCdb c = Parse(rq);
  const uint64_t capacity = t.buffer.size();
  if (c.mode == kCombined) {
    if (c.length == 0) return;
    if (c.length < 4) ThrowSense(key::kIllegalRequest, 0x1A);
    if (c.length - 4 > capacity) ThrowInvalidCdbField(6);
    const auto in = ReceiveData(rq, c.length);
    std::copy(in.begin() + 4, in.end(), t.buffer.begin());
  } else if (c.mode == kData) {
    if (c.offset > capacity || c.length > capacity - c.offset) ThrowInvalidCdbField(3);
    const auto in = ReceiveData(rq, c.length);
    std::copy(in.begin(), in.end(), t.buffer.begin() + static_cast<ptrdiff_t>(c.offset));
  } else {
    ThrowInvalidCdbField(1, 2);
  }
  rq.serviceUs += BusUs(c.length);
}

void ReadBuffer(Target& t, Request& rq) {
  const BufferCdb c = Parse(rq);
  const uint64_t capacity = t.buffer.size();
  std::array<uint8_t, 4> head{};
  if (c.mode == kCombined) {
    PutBe24(head, 1, capacity);
    // Header and data go out as one transfer, cut at the allocation and the caller's buffer.
    SendData(rq, head, c.length);
    const uint64_t room = std::min<uint64_t>(c.length, rq.data.size());
    rq.overrun = std::min<uint64_t>(c.length, 4 + capacity) > rq.data.size();
    if (room > 4) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(room - 4, capacity));
      std::copy_n(t.buffer.begin(), n, rq.data.begin() + 4);
      rq.transferred = static_cast<uint32_t>(4 + n);
    }
  } else if (c.mode == kData) {
    if (c.offset > capacity) ThrowInvalidCdbField(3);
    SendData(rq, std::span(t.buffer).subspan(static_cast<size_t>(c.offset)), c.length);
  } else if (c.mode == kDescriptor) {
    PutBe24(head, 1, capacity);  // byte 0: offset boundary 0, any byte
    SendData(rq, head, c.length);
  } else {
    ThrowInvalidCdbField(1, 2);
  }
  rq.serviceUs += BusUs(rq.transferred);
}

}  // namespace simdrive
