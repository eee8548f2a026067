#include "dispatch.h"

#include <stdexcept>

#include "chaos.h"
#include "commands.h"

namespace simdrive {

namespace {

// CHECK CONDITION with the sense of e, kept for REQUEST SENSE.
void Answer(Target& t, const SenseError& e, Outcome& out) {
  if (e.Key == key::kHardwareError) RecordHardwareError(t, e.Information.value_or(0xFFFFFFFF), e);
  out.Status = status::kCheckCondition;
  out.SenseLength = t.SenseData(e, out.Sense);
  t.RetainedSense = out.Sense;
  t.RetainedLength = out.SenseLength;
}

// The order in which a drive looks at a command: faults it was told to show, the
// logical unit, the opcode and CDB, the reservation, a pending unit attention,
// the spindle, and only then the command itself. Whatever is found on the way is
// thrown as sense and answered here with CHECK CONDITION.
Outcome Dispatch(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  const Faults& faults = t.Config.Faults;
  const uint8_t opcode = cdb.empty() ? 0 : cdb[0];
  Outcome out;
  if (!cdb.empty()) {
    if (faults.Hang[opcode]) {
      out.Hangs = true;
      return out;
    }
    if (faults.Busy[opcode] || faults.Conflict[opcode]) {
      out.Status = faults.Busy[opcode] ? status::kBusy : status::kReservationConflict;
      out.ServiceMs = faults.SlowMs;
      return out;
    }
  }
  // Sense data is kept for the initiator until its next command.
  if (cdb.empty() || opcode != protocol::op::kRequestSense) t.RetainedLength = 0;

  Request rq{lun, cdb, data};
  try {
    if (cdb.empty()) ThrowSense(key::kIllegalRequest, 0x20);
    if (const CheckFault* check = faults.CheckFor(opcode)) ThrowSense(check->Key, check->Asc, check->Ascq);
    const Command* cmd = FindCommand(opcode);
    if (lun != 0 && (cmd == nullptr || !(cmd->Flags & flag::kAnyLun))) ThrowSense(key::kIllegalRequest, 0x25);
    if (cmd == nullptr) ThrowSense(key::kIllegalRequest, 0x20);
    if (cdb.size() < cmd->CdbLength) ThrowSense(key::kIllegalRequest, 0x24);
    if (cdb[cmd->CdbLength - 1] & 0x03) ThrowInvalidCdbField(cmd->CdbLength - 1, 0);  // no linked commands
    if (t.ReservedFor && *t.ReservedFor != kInitiatorId && !(cmd->Flags & flag::kIgnoresReservation)) {
      out.Status = status::kReservationConflict;
    } else {
      if (t.UnitAttention && !(cmd->Flags & flag::kIgnoresAttention)) {
        const SenseError attention = *t.UnitAttention;
        t.UnitAttention.reset();
        throw attention;
      }
      if (cmd->Flags & flag::kNeedsReady) CheckReady(t);
      if (faults.Internal[opcode]) throw std::logic_error("internal fault");
      cmd->Run(t, rq);
    }
  } catch (const SenseError& e) {
    Answer(t, e, out);
  } catch (...) {
    // Anything else a handler lets out (a bug of its own, memory that could not be
    // had) is a fault inside the drive: it answers as a real target does, with an
    // internal target failure, and stays ready for the next command.
    Answer(t, SenseError{.Key = key::kHardwareError, .Asc = 0x44, .Ascq = 0x00}, out);
  }
  out.Transferred = rq.Transferred;
  out.Overrun = rq.Overrun;
  out.ServiceMs = (t.Config.MechanicalTiming ? UsToMs(rq.ServiceUs) : 0) + UsToMs(rq.WaitUs) + faults.SlowMs;
  return out;
}

}  // namespace

Outcome Execute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir) {
  if (t.Config.Faults.ChaosSeed) return ChaosExecute(t, lun, cdb, data, dir, Dispatch);
  return Dispatch(t, lun, cdb, data);
}

}  // namespace simdrive
