// The drive's maintenance side while it runs: its internal processor (the board
// and HDA memories, the servo diagnostics) and a firmware download in progress.
// What of it outlives a power cycle is in nvram (memories, servo calibration, the
// firmware's revision record).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace simdrive {

// The internal processor's registers, as the internal command words set them.
struct InternalProcessor {
  enum class Memory : uint8_t { None, Hda, Pca };
  Memory Selected = Memory::None;  // the memory the select word chose
  uint16_t Base = 0;     // the half of the memory the select word chose (HDA: 0 or 256)
  uint16_t Address = 0;  // the next byte read or stored
  std::vector<uint8_t> PendingData;  // data bytes waiting for the store word
  bool SequenceOpen = false;
  bool AlignmentSuspended = false;
  bool ServoDiagnostic = false;
  uint16_t Cylinder = 0;    // where the servo holds the actuator
  uint8_t LogicalHead = 0;  // the head selected
  // When the spindle last came up to speed, as the servo counts its minutes; the
  // processor notes it the first time it is asked after power on.
  std::optional<uint64_t> SpunUpMs;
  uint16_t LastAlignmentMinute = 0;
};

// A download: opened by the revision record, filled by the chunks of records
// sent with mode 4, committed by the chunk sent with mode 5.
struct DownloadSession {
  bool Open = false;
  std::array<uint8_t, 4> RevisionRecord{};
  std::vector<uint8_t> Image;  // staged; the firmware store of the drive
  uint32_t ImageBytes = 0;     // one past the highest address written
  uint8_t Bank = 0;            // 64 KiB bank of the image that data records address
};

struct Maintenance {
  InternalProcessor Processor;
  DownloadSession Download;
};

}  // namespace simdrive
