// Commands that act on the unit as a whole: readiness, sense, seeks, the spindle
// and reservations.
#include "bytes.h"
#include "commands.h"

namespace simdrive {

void TestUnitReady(Target&, Request&) {
  // Readiness is checked before any command that needs the medium; nothing else to do.
}

void RezeroUnit(Target& t, Request& rq) {
  rq.serviceUs += t.timing->SeekUs(t.headCylinder, 0);
  t.headCylinder = 0;
  t.nextLba = UINT64_MAX;
}

// Sense data of the last CHECK CONDITION if the initiator has not seen it yet,
// else a pending unit attention, else the unit's present condition.
void RequestSense(Target& t, Request& rq) {
  const uint8_t allocation = rq.cdb[4];
  std::array<uint8_t, 64> sense{};
  uint8_t length = 0;
  if (t.retainedLength > 0) {
    sense = t.retainedSense;
    length = t.retainedLength;
    t.retainedLength = 0;
  } else {
    SenseError condition;  // NO SENSE
    if (rq.lun != 0) {
      condition = SenseError{.key = key::kIllegalRequest, .asc = 0x25};
    } else if (t.unitAttention) {
      condition = *t.unitAttention;
      t.unitAttention.reset();
    } else if (auto notReady = NotReadySense(t)) {
      condition = *notReady;
    }
    length = t.SenseData(condition, sense);
  }
  // An allocation length of 0 asks for the first four bytes (SCSI-2).
  SendData(rq, std::span(sense).first(length), allocation == 0 ? 4 : allocation);
}

namespace {

void SeekTo(Target& t, Request& rq, uint64_t lba) {
  CheckBlockRange(t, lba, 1);
  const uint32_t cylinder = t.geometry.PhysicalCylinderOf(lba);
  rq.serviceUs += t.timing->SeekUs(t.headCylinder, cylinder);
  t.headCylinder = cylinder;
  t.nextLba = UINT64_MAX;
}

}  // namespace

void Seek6(Target& t, Request& rq) { SeekTo(t, rq, GetBe24(rq.cdb, 1) & 0x1FFFFF); }

// The blocks into the cache: the heads go to the first of them, which is all a
// drive without a read cache does (IMMED is not supported).
void PreFetch16(Target& t, Request& rq) {
  if (rq.cdb[1] & 0x02) ThrowInvalidCdbField(1, 1);
  const uint64_t lba = GetBe64(rq.cdb, 2);
  CheckBlockRange(t, lba, std::max<uint64_t>(GetBe32(rq.cdb, 10), 1));
  SeekTo(t, rq, lba);
}

void Seek10(Target& t, Request& rq) {
  if (rq.cdb[1] & 0x01) ThrowInvalidCdbField(1, 0);  // relative addressing
  SeekTo(t, rq, GetBe32(rq.cdb, 2));
}

namespace {

// The device a RESERVE or RELEASE acts for: a third party named in byte 1, or the
// initiator itself. Extents are not supported: the whole unit is reserved.
uint8_t ReservationParty(const Request& rq) {
  const uint8_t b1 = rq.cdb[1];
  if (b1 & 0x01) ThrowInvalidCdbField(1, 0);
  return (b1 & 0x10) ? static_cast<uint8_t>((b1 >> 1) & 0x07) : kInitiatorId;
}

}  // namespace

void Reserve(Target& t, Request& rq) { t.reservedFor = ReservationParty(rq); }

// Releasing a reservation the party does not hold is not an error; nothing changes.
void Release(Target& t, Request& rq) {
  if (t.reservedFor == ReservationParty(rq)) t.reservedFor.reset();
}

void StartStopUnit(Target& t, Request& rq) {
  const bool immediate = rq.cdb[1] & 0x01;
  const bool start = rq.cdb[4] & 0x01;
  const uint64_t spinMs = t.config.faults.spinupMs;
  if (!start) {
    t.spindle = Spindle::Stopped;
    t.nextLba = UINT64_MAX;
    if (!immediate) rq.serviceUs += spinMs / 2 * 1000;  // spinning down takes about half as long
    return;
  }
  if (t.spindle == Spindle::Stopped) {
    t.spindle = spinMs > 0 ? Spindle::SpinningUp : Spindle::Ready;
    t.readyAtMs = t.clock() + spinMs;
  }
  if (t.spindle == Spindle::SpinningUp && !immediate) {
    const uint64_t now = t.clock();
    if (now < t.readyAtMs) rq.waitUs += (t.readyAtMs - now) * 1000;  // completes when at speed
  }
}

}  // namespace simdrive
