// Memory for data transfers, aligned to the page.
//
// The kernel copies into and out of aligned user memory fastest: a 64 KiB
// pread into memory 16 bytes off a 64-byte line takes about 15% longer than into
// an aligned one (measured on this machine's EPYC with ERMS copies), and a copy
// is two such transfers per chunk. malloc gives 16-byte alignment, so every
// transfer buffer of the console comes from here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

constexpr size_t kIoBufferAlignment = 4096;

struct IoBufferDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{kIoBufferAlignment}); }
};

using IoBuffer = std::unique_ptr<uint8_t[], IoBufferDelete>;

// A zero-filled buffer of `size` bytes on a page boundary.
IoBuffer MakeIoBuffer(size_t size);

}  // namespace platform
