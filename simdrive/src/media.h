// The recorded blocks: a sparse file read and written in place, straight into and
// out of the request's buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/descriptor.h"

namespace simdrive {

class Media {
 public:
  Media() = default;
  Media(const Media&) = delete;
  Media& operator=(const Media&) = delete;

  // Opens (or makes) the image and makes sure it spans `bytes`; a shorter file is
  // extended with holes, which read as zeros. A longer one is left as it is.
  // `blank` starts from an empty medium (a new drive).
  bool Open(const std::filesystem::path& file, uint64_t bytes, bool blank, std::string& error);

  // Makes sure the image spans `bytes` (a capacity grown by MODE SELECT); never shrinks it.
  bool Extend(uint64_t bytes) const;

  // Whole transfers; a failing call leaves errno set. A process killed during a
  // pwrite keeps a prefix of it: Linux stops a write on a fatal signal only
  // between the pages (or larger folios) of the file's cache, so a block whose
  // length divides the page (256 to 4096 in powers of two) is always whole, old
  // or new. A block of another length that straddles a page boundary could be
  // left half written, if the kill came between exactly those two pages.
  bool Read(uint64_t offset, std::span<uint8_t> out) const;
  bool Write(uint64_t offset, std::span<const uint8_t> in) const;
  // Records zeros by punching a hole, so the image stays sparse; false where the
  // file system cannot (the caller then writes the zeros).
  bool Zero(uint64_t offset, uint64_t length) const;

 private:
  platform::Descriptor Fd_;
};

}  // namespace simdrive
