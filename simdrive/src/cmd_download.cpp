// WRITE BUFFER with microcode: a download session of typed records.
//
// The first transfer (mode 4) is the revision record followed by FFh 00h; it opens
// the session. Each further transfer is a chunk of whole records ended by FFh 00h:
// mode 4 stages its data records in the firmware store, mode 5 stages the last
// chunk and then commits the image. The drive then restarts on the new firmware:
// it reports the new revision and is not ready until its spindle is up again.
// A record the drive cannot take ends the session with CHECK CONDITION and leaves
// the firmware it runs as it was. The record layout is in protocol/firmware_records.h.
#include <algorithm>
#include <numeric>

#include "bytes.h"
#include "commands.h"
#include "maintenance_commands.h"
#include "protocol/firmware_records.h"

namespace simdrive {

namespace {

namespace fw = protocol;

constexpr uint8_t kDownload = 4;
constexpr uint8_t kDownloadAndSave = 5;

// The firmware store: four 64 KiB banks.
constexpr uint32_t kBankBytes = 0x10000;
constexpr uint32_t kStoreBanks = 4;

// Writing the store, and the restart of a drive whose spindle comes up at once.
constexpr uint64_t kCommitUs = 250000;
constexpr uint64_t kRestartMs = 1000;

constexpr uint8_t kCommandSequenceError = 0x2C;
constexpr uint8_t kParameterListLengthError = 0x1A;

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// The revision the drive will report: its class letter, then the record's three
// characters. A forced download (mark AAh in byte 1) keeps the drive's own second
// character, whatever the record's revision.
std::string RevisionAfter(const std::string& current, std::span<const uint8_t, 4> record) {
  std::string next = current.substr(0, 1);
  next += record[1] == fw::kForceMark ? (current.size() > 1 ? current[1] : '0') : static_cast<char>(record[1]);
  next += static_cast<char>(record[2]);
  next += static_cast<char>(record[3]);
  return next;
}

// The revision record opens a session. Without the force mark the drive takes no
// revision older than the one it runs.
void OpenSession(Target& t, std::span<const uint8_t> list) {
  if (list[0] != fw::kRevisionRecordType) ThrowSense(key::kIllegalRequest, kCommandSequenceError);
  if (list.size() != fw::kRevisionRecordLength + 2) ThrowSense(key::kIllegalRequest, kParameterListLengthError);
  if (list[4] != fw::kEndMarker[0] || list[5] != fw::kEndMarker[1]) ThrowInvalidParameter(4);
  const bool forced = list[1] == fw::kForceMark;
  for (int i = forced ? 2 : 1; i <= 3; ++i) {
    if (!Printable(list[i])) ThrowInvalidParameter(i);
  }
  const std::string& current = t.Nvram.Identity.FirmwareRevision;
  const std::string offered(list.begin() + 1, list.begin() + 4);
  if (!forced && current.size() == 4 && offered < current.substr(1)) ThrowInvalidParameter(1);

  DownloadSession& s = t.Maintenance.Download;
  s = DownloadSession{};
  s.Open = true;
  std::copy_n(list.begin(), 4, s.RevisionRecord.begin());
  s.Image.assign(kBankBytes * kStoreBanks, 0xFF);  // erased flash reads FFh
}

// One chunk: records up to the FFh 00h that must end the transfer. Positions in
// the sense data count from the start of the chunk.
void StageChunk(DownloadSession& s, std::span<const uint8_t> list) {
  size_t pos = 0;
  for (;;) {
    if (pos >= list.size()) ThrowInvalidParameter(static_cast<int>(std::min<size_t>(pos, 0xFFFF)));
    const int at = static_cast<int>(std::min<size_t>(pos, 0xFFFF));
    const uint8_t type = list[pos];
    const size_t left = list.size() - pos;
    if (type == fw::kEndRecordType) {
      if (left != 2 || list[pos + 1] != fw::kEndMarker[1]) ThrowInvalidParameter(at);
      return;
    }
    if (type == fw::kDataRecordType) {
      if (left < static_cast<size_t>(fw::kDataRecordHeader)) ThrowInvalidParameter(at);
      const uint16_t start = GetBe16(list, pos + 1);
      const uint16_t end = GetBe16(list, pos + 3);
      if (end < start) ThrowInvalidParameter(at + 3);
      const size_t length = static_cast<size_t>(fw::DataRecordLength(start, end));
      if (length > left) ThrowInvalidParameter(at);
      const auto data = list.subspan(pos + fw::kDataRecordHeader, end - start + 1u);
      if (fw::DataChecksum(data) != GetBe16(list, pos + length - 2)) ThrowInvalidParameter(at + static_cast<int>(length) - 2);
      const uint32_t first = s.Bank * kBankBytes + start;
      std::copy(data.begin(), data.end(), s.Image.begin() + first);
      s.ImageBytes = std::max<uint32_t>(s.ImageBytes, first + static_cast<uint32_t>(data.size()));
      pos += length;
    } else if (type == fw::kBankRecordType) {
      if (left < static_cast<size_t>(fw::kBankRecordLength) || list[pos + 1] >= kStoreBanks) ThrowInvalidParameter(at + 1);
      s.Bank = list[pos + 1];
      pos += fw::kBankRecordLength;
    } else if (type == fw::kRevisionRecordType) {
      // A revision stamp inside the image: part of the image, nothing to act on.
      if (left < static_cast<size_t>(fw::kRevisionRecordLength)) ThrowInvalidParameter(at);
      pos += fw::kRevisionRecordLength;
    } else {
      ThrowInvalidParameter(at);
    }
  }
}

// The image becomes the drive's firmware, and the drive starts again on it.
void Commit(Target& t, Request& rq) {
  DownloadSession& s = t.Maintenance.Download;
  if (s.ImageBytes == 0) ThrowInvalidParameter(0);  // no code at all: the drive keeps what it has
  Identity& id = t.Nvram.Identity;
  id.FirmwareRevision = RevisionAfter(id.FirmwareRevision, s.RevisionRecord);
  id.ScsiFirmware = "SCSI " + id.FirmwareRevision;
  id.EsdiFirmware = "ESDI " + id.FirmwareRevision;
  const auto image = std::span(s.Image).first(s.ImageBytes);
  t.Nvram.Firmware = FirmwareRecord{s.RevisionRecord, s.ImageBytes,
                                    std::accumulate(image.begin(), image.end(), uint32_t{0})};
  s = DownloadSession{};
  PersistNvram(t);
  rq.ServiceUs += kCommitUs;

  // The restart: a power-on as far as the initiator can tell.
  t.Maintenance.Processor = InternalProcessor{};
  t.ReservedFor.reset();
  t.NextLba = UINT64_MAX;
  t.ModePages.RevertToSaved();
  t.Spindle = Spindle::SpinningUp;
  t.ReadyAtMs = t.Clock() + rq.ServiceUs / 1000 + std::max<uint64_t>(t.Config.Faults.SpinupMs, kRestartMs);
  RaiseResetAttention(t);
}

}  // namespace

void WriteBufferOrDownload(Target& t, Request& rq) {
  const uint8_t mode = rq.Cdb[1] & 0x1F;
  if (mode != kDownload && mode != kDownloadAndSave) {
    WriteBuffer(t, rq);
    return;
  }
  if (rq.Cdb[2] != 0) ThrowInvalidCdbField(2);          // one firmware store
  if (GetBe24(rq.Cdb, 3) != 0) ThrowInvalidCdbField(3);  // records carry their own addresses
  const uint64_t length = GetBe24(rq.Cdb, 6);
  if (length == 0) return;
  const auto list = ReceiveData(rq, length);
  rq.ServiceUs += length / 5;  // the bus moves about five bytes a microsecond
  DownloadSession& s = t.Maintenance.Download;
  const bool opening = !s.Open || (list.size() == fw::kRevisionRecordLength + 2 && list[0] == fw::kRevisionRecordType);
  try {
    if (opening) {
      OpenSession(t, list);
      return;
    }
    StageChunk(s, list);
    if (mode == kDownloadAndSave) Commit(t, rq);
  } catch (const SenseError&) {
    s = DownloadSession{};
    throw;
  }
}

}  // namespace simdrive
