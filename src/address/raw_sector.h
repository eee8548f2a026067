// Raw sector access: whole sector images (header, data, CRC, ECC and error
// syndrome) through READ FULL and WRITE FULL, error injection, READ LONG and
// WRITE LONG, and the reformat of one track.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "target/target_state.h"

namespace drvbench {
struct Bench;
}

namespace address {

// The field lengths of a READ FULL response, from its descriptors (0 for a field
// no descriptor named; a later descriptor of a type replaces an earlier one).
struct RawSectorFields {
  uint16_t Header = 0, Data = 0, Crc = 0, Ecc = 0, Syndrome = 0;
  bool Complete = false;     // the descriptors ended with their terminator within the response
  uint32_t Announced = 0;    // the response's own length word + 2: its whole size
  uint32_t ImageBytes = 0;   // image bytes the response held after the terminator
  uint32_t Total() const { return uint32_t{Header} + Data + Crc + Ecc + Syndrome; }
};

// Reads the descriptors of a READ FULL response of `responseLength` bytes at the
// start of the buffer and moves the sector image to the buffer's start. Nothing
// outside the response (or the buffer) is read, whatever the drive's lengths say.
RawSectorFields SplitRawSectorImage(std::span<uint8_t> buffer, size_t responseLength);

// The image length WF BLOCK writes for the drive's model class and sector size:
// header, data, CRC and ECC as the class records them. 0 for the classes that
// take no image (F, H and drives outside the family but for the T/P variant).
uint32_t WfBlockImageLength(const target::ModelClass& model, uint16_t sectorBytes);

// Inverts `count` consecutive bits from the most significant bit of the byte at
// 1-based `startPosition` on, eight per byte; bits beyond the buffer are left alone.
void FlipImageBits(std::span<uint8_t> image, size_t startPosition, int32_t count);

// The header decodings of RF BLOCK: class A (logical track, logical sector, track
// type flags) and class B (physical track, logical sector, spare sector and track).
void ShowLogicalLocation(drvbench::Bench& bench, std::span<const uint8_t> header);
void ShowPhysicalLocation(drvbench::Bench& bench, std::span<const uint8_t> header);

// Probes the track with zero-length WRITE(10) commands from startSector on, up to
// MaxSector; true at the first sector the drive accepts. CommandFailed tells the same.
bool VerifyTrackAddress(drvbench::Bench& bench, int32_t cylinder, int32_t head, int32_t startSector);

// Command handlers.
void RfBlockCommand(drvbench::Bench& bench);
void ReadHeaderCommand(drvbench::Bench& bench);
void WfBlockCommand(drvbench::Bench& bench);
void CorruptCommand(drvbench::Bench& bench);
void ReadLongCommand(drvbench::Bench& bench);
void WriteLongCommand(drvbench::Bench& bench);
void ReformatTrackCommand(drvbench::Bench& bench);

}  // namespace address
