// RF BLOCK, READ HEADER, WF BLOCK, CORRUPT, READ LONG, WRITE LONG and REFORMAT
// TRACK. The sector image travels through DataBuffer, so DB and MB can show and
// change what RF BLOCK read before WF BLOCK writes it back.
#include <algorithm>
#include <span>
#include <string>

#include "address/prompts.h"
#include "address/raw_sector.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "target/report.h"
#include "transport/builders.h"

// The raw sector handlers are declared with the address helpers they use.
namespace address {

namespace {

constexpr int16_t kPhysicalFormat = 1;  // PromptPhysicalAddress: physical cylinder, head, sector
constexpr uint16_t kReadFullLength = 4096;
// CORRUPT's first read: the length word, three field descriptors and the terminator.
constexpr uint16_t kSizingLength = 10;
constexpr uint32_t kMaxTransfer = 65535;
constexpr int32_t kMaxDataBits = 96;
constexpr int32_t kMaxLongBytes = 65535;

struct SectorAddress {
  int32_t First = 0, Head = 0, Sector = 0;
  int16_t Format = 0;
};

struct ImageField {
  const char* Title;
  uint16_t address::RawSectorFields::*Length;
};

// The fields in the order the image holds them.
constexpr ImageField kImageFields[] = {
    {"Header values(hex):", &address::RawSectorFields::Header},
    {"Data (hex):", &address::RawSectorFields::Data},
    {"CRC Bytes (hex):", &address::RawSectorFields::Crc},
    {"ECC bytes (hex):", &address::RawSectorFields::Ecc},
    {"Error Syndrome Bytes (hex):", &address::RawSectorFields::Syndrome},
};

std::span<uint8_t> Buffer(drvbench::Bench& bench) { return {bench.DataBuffer.get(), drvbench::kDataBufferSize}; }

bool Failed(drvbench::Bench& bench) {
  if (!bench.Transport.CommandFailed) return false;
  target::ReportFailure(bench);
  return true;
}

// "Input number of bytes(1 - 65535)[1]? " and its kind, after an empty line,
// asked until the answer is in range.
// The address step of RF BLOCK, WF BLOCK and CORRUPT: the sector, then a probe of
// its track (sector 0 on). A track that accepts none of its sectors is reported;
// the commands that write end there.
bool AskSectorAddress(drvbench::Bench& bench, SectorAddress& a, bool writes) {
  address::PromptPhysicalAddress(bench, a.First, a.Head, a.Sector, a.Format);
  const bool physical = a.Format == kPhysicalFormat;
  const address::Vector& v = bench.Address.CurrentVector;  // the block's track, converted by the prompt
  if (address::VerifyTrackAddress(bench, physical ? a.First : v.Cylinder, physical ? a.Head : v.Head, 0)) return true;
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Warning: verify failed - address may not be valid");
  return !writes;
}

void ReadFull(drvbench::Bench& bench, const SectorAddress& a, uint16_t length) {
  transport::BuildReadFull(bench, bench.Target.Lun, length, static_cast<uint16_t>(a.Format), false,
                static_cast<uint32_t>(a.First), static_cast<uint32_t>(a.Head), static_cast<uint32_t>(a.Sector));
}

void WriteFull(drvbench::Bench& bench, const SectorAddress& a, uint16_t length) {
  transport::BuildWriteFull(bench, bench.Target.Lun, length, static_cast<uint16_t>(a.Format), static_cast<uint32_t>(a.First),
                 static_cast<uint32_t>(a.Head), static_cast<uint32_t>(a.Sector));
}

// The location lines of the two classes whose header layout is known, then the
// fields, each dumped with offsets from the start of the image. A field the drive
// announced but did not send is shown as far as it came.
void ShowSectorImage(drvbench::Bench& bench, const address::RawSectorFields& f, bool headerOnly) {
  std::span<const uint8_t> image = Buffer(bench);
  const std::span<const uint8_t> header = image.first(std::min<size_t>(f.Header, f.ImageBytes));
  if (bench.Target.Model.Is('A')) address::ShowLogicalLocation(bench, header);
  if (bench.Target.Model.Is('B')) address::ShowPhysicalLocation(bench, header);
  uint32_t offset = 0;
  for (const ImageField& field : kImageFields) {
    const uint16_t length = f.*field.Length;
    const uint32_t shown = offset < f.ImageBytes ? std::min<uint32_t>(length, f.ImageBytes - offset) : 0;
    if (shown > 0 && (!headerOnly || field.Length == &address::RawSectorFields::Header)) {
      console::ReportLine(bench, "");
      console::ReportLine(bench, field.Title);
      console::HexDump(bench, image, offset + 1, static_cast<int16_t>(offset), static_cast<int32_t>(shown));
    }
    offset += length;
  }
}

void ReadAndShow(drvbench::Bench& bench, bool headerOnly) {
  SectorAddress a;
  AskSectorAddress(bench, a, false);  // a doubtful address is read all the same
  uint32_t length = kReadFullLength;
  ReadFull(bench, a, static_cast<uint16_t>(length));
  if (Failed(bench)) return;
  address::RawSectorFields f = address::SplitRawSectorImage(Buffer(bench), length);
  // The image of a large sector does not fit the usual read: it is read again
  // whole, as far as one transfer reaches.
  if (f.Announced > length) {
    length = std::min(f.Announced, kMaxTransfer);
    ReadFull(bench, a, static_cast<uint16_t>(length));
    if (Failed(bench)) return;
    f = address::SplitRawSectorImage(Buffer(bench), length);
  }
  ShowSectorImage(bench, f, headerOnly);
}

struct ErrorPlace {
  size_t Start = 0;  // 1-based position in the image
  int32_t MaxBits = 0;
};

// "Enter the error type [Data]: " until H, D or E; false for EXIT. A field the
// image does not have cannot be chosen. The data field offers its first 12 bytes,
// or all of it when it is shorter, so no bit beyond it is touched.
bool AskErrorPlace(drvbench::Bench& bench, const address::RawSectorFields& f, ErrorPlace& place) {
  for (;;) {
    console::ConsoleWrite(bench, "\nEnter the error type [Data]: ");
    // E is the ECC field here, not the end of the command; EXIT still ends it.
    const bool empty = console::ReadInputLine(bench, true) == 0;
    if (bench.Shell.Abandoned) return false;
    switch (empty ? 'D' : bench.Shell.FirstChar) {
      case 'H': place = {1, 8 * int32_t{f.Header}}; break;
      case 'D': place = {f.Header + 1u, std::min(kMaxDataBits, 8 * int32_t{f.Data})}; break;
      case 'E': place = {size_t{f.Header} + f.Data + f.Crc + 1, 8 * int32_t{f.Ecc}}; break;
      default: place.MaxBits = 0; break;
    }
    if (place.MaxBits > 0) return true;
    console::ReportInputError(bench);
  }
}

// The data bytes of the drive's sectors: the physical sector size of page 03h, or
// the block length when the drive did not give one.
uint16_t SectorBytes(const target::TargetState& target) {
  return target.BytesPerSector != 0 ? target.BytesPerSector : target.BlockLength;
}

}  // namespace

void RfBlockCommand(drvbench::Bench& bench) { ReadAndShow(bench, false); }

// READ HEADER: the location lines and the header field of a sector, read with
// READ FULL as RF BLOCK reads it; the data and ECC are not listed.
void ReadHeaderCommand(drvbench::Bench& bench) { ReadAndShow(bench, true); }

void WfBlockCommand(drvbench::Bench& bench) {
  const uint16_t sectorBytes = SectorBytes(bench.Target);
  const uint32_t length = address::WfBlockImageLength(bench.Target.Model, sectorBytes);
  // Nothing is sent that the drive could take for an image.
  if (length == 0) {
    console::ConsoleMessage(bench, "This drive has no sector image that WF BLOCK can write");
    return;
  }
  if (sectorBytes == 0 || length > kMaxTransfer) {
    console::ConsoleMessage(bench, "Sector size " + console::Decimal(sectorBytes) + " - no sector image can be written");
    return;
  }
  SectorAddress a;
  if (!AskSectorAddress(bench, a, true)) return;
  WriteFull(bench, a, static_cast<uint16_t>(length));
  Failed(bench);
}

void CorruptCommand(drvbench::Bench& bench) {
  SectorAddress a;
  if (!AskSectorAddress(bench, a, true)) return;
  const std::span<uint8_t> buffer = Buffer(bench);
  ReadFull(bench, a, kSizingLength);
  if (Failed(bench)) return;
  address::RawSectorFields f = address::SplitRawSectorImage(buffer, kSizingLength);
  // Three descriptors fit the first read. A drive that describes more fields has
  // no terminator there; its own length word then gives the size of the response.
  const uint32_t length = f.Complete ? f.Total() + kSizingLength : std::min(f.Announced, kMaxTransfer);
  ReadFull(bench, a, static_cast<uint16_t>(length));
  if (Failed(bench)) return;
  f = address::SplitRawSectorImage(buffer, length);
  const uint32_t total = f.Total();
  // Writing back more than the drive sent would record whatever the buffer held.
  if (total == 0 || total > f.ImageBytes) {
    console::ConsoleMessage(bench, "Sector image does not match its descriptors - nothing written");
    return;
  }

  console::ConsoleWrite(bench, "\nLocation of error:\n  Header\n  Data\n  ECC\n");
  ErrorPlace place;
  if (!AskErrorPlace(bench, f, place)) return;
  const int32_t bits = console::AskNumber(bench, "Input number of bits to change ", 1, place.MaxBits, 1);
  address::FlipImageBits(buffer, place.Start, bits);
  WriteFull(bench, a, static_cast<uint16_t>(total));
  Failed(bench);
}

void ReadLongCommand(drvbench::Bench& bench) {
  int16_t correct = 0;
  console::GetIntParam(bench, bench.Shell.ParamText, 1, correct, 0, ",");
  if (bench.Shell.ParseError) {
    console::ReportBadParameter(bench, bench.Shell.ParamText);
    return;
  }
  bench.Address.BlockMode = true;
  address::PromptBlockAddress(bench);
  if (!address::BlockFitsField32(bench)) return;
  const int32_t bytes = console::AskNumber(bench, "Input number of bytes", 1, kMaxLongBytes, 1);
  transport::BuildReadLong(bench, bench.Target.Lun, correct != 0, static_cast<uint16_t>(bytes),
                static_cast<uint32_t>(bench.Address.CurrentBlock));
  Failed(bench);  // the bytes stay in DataBuffer for DB
}

void WriteLongCommand(drvbench::Bench& bench) {
  bench.Address.BlockMode = true;
  address::PromptBlockAddress(bench);
  if (!address::BlockFitsField32(bench)) return;
  const int32_t bytes = console::AskNumber(bench, "Input number of bytes", 1, kMaxLongBytes, 1);
  transport::BuildWriteLong(bench, bench.Target.Lun, static_cast<uint16_t>(bytes),
                 static_cast<uint32_t>(bench.Address.CurrentBlock));
  Failed(bench);
}

void ReformatTrackCommand(drvbench::Bench& bench) {
  if (!address::HasGeometry(bench)) return;
  const target::TargetState& target = bench.Target;
  const address::Vector& v = bench.Address.CurrentVector;  // offered, not changed
  const int32_t cylinder = console::AskNumber(bench, "Physical cylinder address ", 0, target.MaxCylinder, v.Cylinder);
  const int32_t head = console::AskNumber(bench, "Head address ", 0, target.MaxHead, v.Head);
  transport::BuildReformatTrack(bench, target.Lun, static_cast<uint16_t>(cylinder), static_cast<uint8_t>(head), 0);
  Failed(bench);
}

}  // namespace address
