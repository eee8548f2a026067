// Commands that act on the unit as a whole: readiness, sense, seeks, the spindle
// and reservations.
#include "bytes.h"
#include "commands.h"

namespace simdrive {

void TestUnitReady(Target&, Request&) {
  // Readiness is checked before any command that needs the medium; nothing else to do.
}

void RezeroUnit(Target& t, Request& rq) {
  rq.ServiceUs += t.Timing->SeekUs(t.HeadCylinder, 0);
  t.HeadCylinder = 0;
  t.NextLba = UINT64_MAX;
}

// Sense data of the last CHECK CONDITION if the initiator has not seen it yet,
// else a pending unit attention, else the unit's present condition.
void RequestSense(Target& t, Request& rq) {
  const uint8_t allocation = rq.Cdb[4];
  std::array<uint8_t, 64> sense{};
  uint8_t length = 0;
  if (t.RetainedLength > 0) {
    sense = t.RetainedSense;
    length = t.RetainedLength;
    t.RetainedLength = 0;
  } else {
    SenseError condition;  // NO SENSE
    if (rq.Lun != 0) {
      condition = SenseError{.Key = key::kIllegalRequest, .Asc = 0x25};
    } else if (t.UnitAttention) {
      condition = *t.UnitAttention;
      t.UnitAttention.reset();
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
  const uint32_t cylinder = t.Geometry.PhysicalCylinderOf(lba);
  rq.ServiceUs += t.Timing->SeekUs(t.HeadCylinder, cylinder);
  t.HeadCylinder = cylinder;
  t.NextLba = UINT64_MAX;
}

}  // namespace

void Seek6(Target& t, Request& rq) { SeekTo(t, rq, GetBe24(rq.Cdb, 1) & 0x1FFFFF); }

// The blocks into the cache: the heads go to the first of them, which is all a
// drive without a read cache does (IMMED is not supported).
void PreFetch16(Target& t, Request& rq) {
  if (rq.Cdb[1] & 0x02) ThrowInvalidCdbField(1, 1);
  const uint64_t lba = GetBe64(rq.Cdb, 2);
  CheckBlockRange(t, lba, std::max<uint64_t>(GetBe32(rq.Cdb, 10), 1));
  SeekTo(t, rq, lba);
}

void Seek10(Target& t, Request& rq) {
  if (rq.Cdb[1] & 0x01) ThrowInvalidCdbField(1, 0);  // relative addressing
  SeekTo(t, rq, GetBe32(rq.Cdb, 2));
}

namespace {

// The device a RESERVE or RELEASE acts for: a third party named in byte 1, or the
// initiator itself. Extents are not supported: the whole unit is reserved.
uint8_t ReservationParty(const Request& rq) {
  const uint8_t b1 = rq.Cdb[1];
  if (b1 & 0x01) ThrowInvalidCdbField(1, 0);
  return (b1 & 0x10) ? static_cast<uint8_t>((b1 >> 1) & 0x07) : kInitiatorId;
}

}  // namespace

void Reserve(Target& t, Request& rq) { t.ReservedFor = ReservationParty(rq); }

// Releasing a reservation the party does not hold is not an error; nothing changes.
void Release(Target& t, Request& rq) {
  if (t.ReservedFor == ReservationParty(rq)) t.ReservedFor.reset();
}

void StartStopUnit(Target& t, Request& rq) {
  const bool immediate = rq.Cdb[1] & 0x01;
  const bool start = rq.Cdb[4] & 0x01;
  const uint64_t spinMs = t.Config.Faults.SpinupMs;
  if (!start) {
    t.Spindle = Spindle::Stopped;
    t.NextLba = UINT64_MAX;
    if (!immediate) rq.ServiceUs += spinMs / 2 * 1000;  // spinning down takes about half as long
    return;
  }
  if (t.Spindle == Spindle::Stopped) {
    t.Spindle = spinMs > 0 ? Spindle::SpinningUp : Spindle::Ready;
    t.ReadyAtMs = t.Clock() + spinMs;
  }
  if (t.Spindle == Spindle::SpinningUp && !immediate) {
    const uint64_t now = t.Clock();
    if (now < t.ReadyAtMs) rq.WaitUs += (t.ReadyAtMs - now) * 1000;  // completes when at speed
  }
}

}  // namespace simdrive
