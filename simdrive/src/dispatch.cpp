#include "dispatch.h"

#include <stdexcept>

#include "chaos.h"
#include "commands.h"

namespace simdrive {

namespace {

// CHECK CONDITION with the sense of e, kept for REQUEST SENSE.
void Answer(Target& t, const SenseError& e, Outcome& out) {
  if (e.key == key::kHardwareError) RecordHardwareError(t, e.information.value_or(0xFFFFFFFF), e);
  out.status = status::kCheckCondition;
  out.senseLength = t.SenseData(e, out.sense);
  t.retainedSense = out.sense;
  t.retainedLength = out.senseLength;
}

// The order in which a drive looks at a command: faults it was told to show, the
// logical unit, the opcode and CDB, the reservation, a pending unit attention,
// the spindle, and only then the command itself. Whatever is found on the way is
// thrown as sense and answered here with CHECK CONDITION.
Outcome Dispatch(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  const Faults& faults = t.config.faults;
  const uint8_t opcode = cdb.empty() ? 0 : cdb[0];
  Outcome out;
  if (!cdb.empty()) {
    if (faults.hang[opcode]) {
      out.hangs = true;
      return out;
    }
    if (faults.busy[opcode] || faults.conflict[opcode]) {
      out.status = faults.busy[opcode] ? status::kBusy : status::kReservationConflict;
      out.serviceMs = faults.slowMs;
      return out;
    }
  }
  // Sense data is kept for the initiator until its next command.
  if (cdb.empty() || opcode != protocol::op::kRequestSense) t.retainedLength = 0;

  Request rq{lun, cdb, data};
  try {
    if (cdb.empty()) ThrowSense(key::kIllegalRequest, 0x20);
    if (const CheckFault* check = faults.CheckFor(opcode)) ThrowSense(check->key, check->asc, check->ascq);
    const Command* cmd = FindCommand(opcode);
    if (lun != 0 && (cmd == nullptr || !(cmd->flags & flag::kAnyLun))) ThrowSense(key::kIllegalRequest, 0x25);
    if (cmd == nullptr) ThrowSense(key::kIllegalRequest, 0x20);
    if (cdb.size() < cmd->cdbLength) ThrowSense(key::kIllegalRequest, 0x24);
    if (cdb[cmd->cdbLength - 1] & 0x03) ThrowInvalidCdbField(cmd->cdbLength - 1, 0);  // no linked commands
    if (t.reservedFor && *t.reservedFor != kInitiatorId && !(cmd->flags & flag::kIgnoresReservation)) {
      out.status = status::kReservationConflict;
    } else {
      if (t.unitAttention && !(cmd->flags & flag::kIgnoresAttention)) {
        const SenseError attention = *t.unitAttention;
        t.unitAttention.reset();
        throw attention;
      }
      if (cmd->flags & flag::kNeedsReady) CheckReady(t);
      if (faults.internal[opcode]) throw std::logic_error("internal fault");
      cmd->run(t, rq);
    }
  } catch (const SenseError& e) {
    Answer(t, e, out);
  } catch (...) {
    // Anything else a handler lets out (a bug of its own, memory that could not be
    // had) is a fault inside the drive: it answers as a real target does, with an
    // internal target failure, and stays ready for the next command.
    Answer(t, SenseError{.key = key::kHardwareError, .asc = 0x44, .ascq = 0x00}, out);
  }
  out.transferred = rq.transferred;
  out.overrun = rq.overrun;
  out.serviceMs = (t.config.mechanicalTiming ? UsToMs(rq.serviceUs) : 0) + UsToMs(rq.waitUs) + faults.slowMs;
  return out;
}

}  // namespace

Outcome Execute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir) {
  if (t.config.faults.chaosSeed) return ChaosExecute(t, lun, cdb, data, dir, Dispatch);
  return Dispatch(t, lun, cdb, data);
}

}  // namespace simdrive
