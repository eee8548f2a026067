// INTERNAL COMMAND (EFh): one 16-bit word for the drive's internal processor per
// command, answered with the processor's status (and, for a read, a 16-bit value).
// The words reach the board (PCA) and head-disk assembly (HDA) memories, frame the
// write sequences, and drive the servo diagnostics.
//
// The transfer itself succeeds whatever the processor thinks of the word: its
// verdict is the status byte, 7 when it carried the word out.
#include <algorithm>
#include <array>
#include <span>

#include "bytes.h"
#include "maintenance_commands.h"
#include "protocol/internal_words.h"
#include "servo.h"

namespace simdrive {

namespace {

namespace w = protocol;

// The processor's verdicts besides kInternalStatusDone.
constexpr uint8_t kRejected = 2;     // not a word it knows, or nothing selected it could apply to
constexpr uint8_t kNoSequence = 3;   // a write outside SequenceOpenWord .. SequenceCloseWord
constexpr uint8_t kOutOfRange = 4;   // a cylinder, head or byte count it does not have

// Data bytes the processor holds between the data words and the store word.
constexpr size_t kDataLatch = 16;

// Time the processor takes for a word, beyond the mechanics it sets going.
constexpr uint64_t kWordUs = 150;
constexpr uint64_t kAlignUsPerHead = 20000;
constexpr uint64_t kStoreUsPerByte = 2000;  // the serial EEPROMs are slow

struct Reply {
  uint8_t Status = w::kInternalStatusDone;
  uint16_t Value = 0;
};

constexpr Reply Done(uint16_t value = 0) { return Reply{w::kInternalStatusDone, value}; }
constexpr Reply Fail(uint8_t status) { return Reply{status, 0}; }

InternalProcessor& Processor(Target& t) { return t.Maintenance.Processor; }

std::span<uint8_t> SelectedMemory(Target& t) {
  switch (Processor(t).Selected) {
    case InternalProcessor::Memory::Hda: return t.Nvram.HdaMemory;
    case InternalProcessor::Memory::Pca: return t.Nvram.PcaMemory;
    case InternalProcessor::Memory::None: break;
  }
  return {};
}

// --- The servo's view of the drive ---

HeadLayout Layout(const Target& t) { return HeadLayoutOf(*t.Model, t.Geometry.Layout().Heads); }

uint32_t MinutesSinceSpinUp(Target& t) {
  InternalProcessor& p = Processor(t);
  const uint64_t now = t.Clock();
  if (NotReadySense(t)) {
    p.SpunUpMs.reset();
    return 0;
  }
  // A spindle that came up to speed by time since the processor last looked
  // started counting then; one that was turning at power on, from the first look.
  if (!p.SpunUpMs || (t.ReadyAtMs != 0 && *p.SpunUpMs < t.ReadyAtMs && t.ReadyAtMs <= now)) {
    p.SpunUpMs = t.ReadyAtMs != 0 && t.ReadyAtMs <= now ? t.ReadyAtMs : now;
    p.LastAlignmentMinute = 0;
  }
  return static_cast<uint32_t>(std::min<uint64_t>((now - *p.SpunUpMs) / 60000, 0xFFFF));
}

// The calibration the drive makes the first time its servo is asked about: each
// drive's heads behave in their own way, seeded by what the drive is.
ServoCalibration& Calibration(Target& t) {
  ServoCalibration& servo = t.Nvram.Servo;
  const HeadLayout layout = Layout(t);
  if (servo.Heads.size() != layout.PhysicalHeads) {
    uint64_t seed = 1469598103934665603ull;
    for (unsigned char c : t.Config.Product + "|" + t.Nvram.Identity.Serial) seed = (seed ^ c) * 1099511628211ull;
    servo = FactoryCalibration(seed, layout.PhysicalHeads, HdaTemperature(seed, 0));
    PersistNvram(t);
  }
  return servo;
}

int32_t Temperature(Target& t) { return HdaTemperature(Calibration(t).Seed, MinutesSinceSpinUp(t)); }

uint32_t Cylinders(const Target& t) { return t.Geometry.Layout().Cylinders; }

void Align(Target& t, Request& rq) {
  AlignHeads(Calibration(t), Cylinders(t), Temperature(t));
  Processor(t).LastAlignmentMinute = static_cast<uint16_t>(MinutesSinceSpinUp(t));
  rq.ServiceUs += kAlignUsPerHead * t.Nvram.Servo.Heads.size();
  PersistNvram(t);
}

// The drive aligns its heads by itself when the time has come, unless told to wait.
void AlignWhenDue(Target& t, Request& rq) {
  const InternalProcessor& p = Processor(t);
  if (p.AlignmentSuspended || NotReadySense(t)) return;
  const uint32_t minutes = MinutesSinceSpinUp(t);
  if (minutes >= NextAlignmentMinute(p.LastAlignmentMinute, minutes, 0)) Align(t, rq);
}

std::optional<uint8_t> SelectedPhysicalHead(Target& t) {
  return PhysicalHeadOf(Layout(t), Processor(t).LogicalHead);
}

HeadReading SelectedReading(Target& t) {
  const std::optional<uint8_t> head = SelectedPhysicalHead(t);
  if (!head) return {};
  return ReadHead(Calibration(t), *head, Processor(t).Cylinder, Cylinders(t), Temperature(t));
}

uint16_t Pair(int8_t high, uint8_t low) { return static_cast<uint16_t>(static_cast<uint8_t>(high) << 8 | low); }

// --- Command words (1-byte reply) ---

Reply OpenSequence(Target& t, Request&, uint16_t) {
  Processor(t).SequenceOpen = true;
  Processor(t).PendingData.clear();
  return Done();
}

// Data bytes not stored by then are dropped.
Reply CloseSequence(Target& t, Request&, uint16_t) {
  Processor(t).SequenceOpen = false;
  Processor(t).PendingData.clear();
  return Done();
}

void Select(Target& t, InternalProcessor::Memory memory, uint16_t base) {
  InternalProcessor& p = Processor(t);
  p.Selected = memory;
  p.Base = base;
  p.Address = base;
  p.PendingData.clear();
}

bool ClassIn(const Target& t, const char* classes) {
  return t.Model->ClassCode != 0 && std::string_view(classes).find(t.Model->ClassCode) != std::string_view::npos;
}

Reply SelectHdaLow(Target& t, Request&, uint16_t) {
  Select(t, InternalProcessor::Memory::Hda, 0);
  return Done();
}

// Classes E and G keep their board memory behind the word the others use for the
// upper half of the HDA memory.
Reply SelectHdaHigh(Target& t, Request&, uint16_t) {
  if (ClassIn(t, "EG")) {
    Select(t, InternalProcessor::Memory::Pca, 0);
  } else {
    Select(t, InternalProcessor::Memory::Hda, 256);
  }
  return Done();
}

Reply SelectPca(Target& t, Request&, uint16_t) {
  if (!ClassIn(t, "FH")) return Fail(kRejected);
  Select(t, InternalProcessor::Memory::Pca, 0);
  return Done();
}

Reply SetAddress(Target& t, Request&, uint16_t word) {
  InternalProcessor& p = Processor(t);
  if (p.Selected == InternalProcessor::Memory::None) return Fail(kRejected);
  p.Address = static_cast<uint16_t>(p.Base + (word & 0xFF));
  p.PendingData.clear();
  return Done();
}

Reply LatchData(Target& t, Request&, uint16_t word) {
  InternalProcessor& p = Processor(t);
  if (!p.SequenceOpen) return Fail(kNoSequence);
  if (p.Selected == InternalProcessor::Memory::None) return Fail(kRejected);
  if (p.PendingData.size() >= kDataLatch) return Fail(kOutOfRange);
  p.PendingData.push_back(static_cast<uint8_t>(word & 0xFF));
  return Done();
}

// The bytes given since the address was set go to consecutive addresses from it.
Reply Store(Target& t, Request& rq, uint16_t) {
  InternalProcessor& p = Processor(t);
  if (!p.SequenceOpen) return Fail(kNoSequence);
  const std::span<uint8_t> memory = SelectedMemory(t);
  if (memory.empty()) return Fail(kRejected);
  for (uint8_t byte : p.PendingData) {
    memory[p.Address % memory.size()] = byte;
    p.Address = static_cast<uint16_t>((p.Address + 1) % memory.size());
  }
  const bool changed = !p.PendingData.empty();
  rq.ServiceUs += kStoreUsPerByte * p.PendingData.size();
  p.PendingData.clear();
  if (changed) PersistNvram(t);
  return Done();
}

Reply AlignNow(Target& t, Request& rq, uint16_t) {
  Align(t, rq);
  return Done();
}

Reply SelectHead(Target& t, Request& rq, uint16_t word) {
  InternalProcessor& p = Processor(t);
  if (!p.ServoDiagnostic) return Fail(kRejected);
  const uint8_t head = static_cast<uint8_t>(word & 0xFF);
  if (head >= t.Geometry.Layout().Heads) return Fail(kOutOfRange);
  if (head != p.LogicalHead) rq.ServiceUs += t.Model->HeadSwitchUs;
  p.LogicalHead = head;
  return Done();
}

Reply Seek(Target& t, Request& rq, uint16_t word) {
  InternalProcessor& p = Processor(t);
  if (!p.ServoDiagnostic) return Fail(kRejected);
  if (word >= Cylinders(t)) return Fail(kOutOfRange);
  rq.ServiceUs += t.Timing->SeekUs(p.Cylinder, word);
  p.Cylinder = word;
  t.HeadCylinder = word;
  t.NextLba = UINT64_MAX;
  return Done();
}

template <bool InternalProcessor::*Flag, bool Value>
Reply SetFlag(Target& t, Request&, uint16_t) {
  Processor(t).*Flag = Value;
  return Done();
}

// --- Read words (3-byte reply) ---

Reply ReadByte(Target& t, Request&, uint16_t) {
  InternalProcessor& p = Processor(t);
  const std::span<uint8_t> memory = SelectedMemory(t);
  if (memory.empty()) return Fail(kRejected);
  const uint8_t byte = memory[p.Address % memory.size()];
  p.Address = static_cast<uint16_t>((p.Address + 1) % memory.size());
  return Done(byte);
}

Reply CurrentCylinder(Target& t, Request&, uint16_t) { return Done(Processor(t).Cylinder); }
Reply CurrentHead(Target& t, Request&, uint16_t) { return Done(Processor(t).LogicalHead); }
Reply CylinderCount(Target& t, Request&, uint16_t) {
  return Done(static_cast<uint16_t>(std::min<uint32_t>(Cylinders(t), 0xFFFF)));
}
Reply LogicalHeadCount(Target& t, Request&, uint16_t) { return Done(t.Geometry.Layout().Heads); }

// FFh: the HDA has no head for the logical head selected.
Reply PhysicalHead(Target& t, Request&, uint16_t) { return Done(SelectedPhysicalHead(t).value_or(0xFF)); }

Reply DspRevisionOf(Target& t, Request&, uint16_t) { return Done(DspRevision(*t.Model)); }

Reply DcOffset(Target& t, Request&, uint16_t) {
  const HeadReading r = SelectedReading(t);
  return Done(Pair(r.DcOffset, r.Iterations));
}

Reply AcComponents(Target& t, Request&, uint16_t) {
  const HeadReading r = SelectedReading(t);
  return Done(Pair(r.Ac1, static_cast<uint8_t>(r.Ac2)));
}

Reply HdaTemperatureOf(Target& t, Request&, uint16_t) { return Done(static_cast<uint16_t>(Temperature(t))); }
Reply Minutes(Target& t, Request&, uint16_t) { return Done(static_cast<uint16_t>(MinutesSinceSpinUp(t))); }

Reply CalibrationTemperature(Target& t, Request&, uint16_t) {
  const std::optional<uint8_t> head = SelectedPhysicalHead(t);
  const ServoCalibration& servo = Calibration(t);
  if (!head || *head >= servo.Heads.size()) return Done(0);
  return Done(static_cast<uint16_t>(servo.Heads[*head].Temperature));
}

template <uint16_t (*Minute)(uint16_t, uint32_t, uint8_t)>
Reply AlignmentMinute(Target& t, Request&, uint16_t) {
  const uint32_t minutes = MinutesSinceSpinUp(t);
  return Done(Minute(Processor(t).LastAlignmentMinute, minutes, SelectedPhysicalHead(t).value_or(0)));
}

// --- The word tables ---

struct WordRule {
  uint16_t Value;
  uint16_t Mask;  // the bits of the word that name the operation
  Reply (*Run)(Target&, Request&, uint16_t word);
};

using P = InternalProcessor;

constexpr WordRule kCommandWords[] = {
    {w::SequenceOpenWord, 0xFFFF, OpenSequence},
    {w::SequenceCloseWord, 0xFFFF, CloseSequence},
    {w::kSelectHdaLowWord, 0xFFFF, SelectHdaLow},
    {w::kSelectHdaHighWord, 0xFFFF, SelectHdaHigh},
    {w::kSelectPcaWord, 0xFFFF, SelectPca},
    {w::kStoreWord, 0xFFFF, Store},
    {w::kSetAddressWord, 0xFF00, SetAddress},
    {w::kDataByteWord, 0xFF00, LatchData},
    {w::kAlignHeadsWord, 0xFFFF, AlignNow},
    {w::kSelectHeadWord, 0xFF00, SelectHead},
    {w::kSuspendAlignmentWord, 0xFFFF, SetFlag<&P::AlignmentSuspended, true>},
    {w::kResumeAlignmentWord, 0xFFFF, SetFlag<&P::AlignmentSuspended, false>},
    {w::kServoDiagnosticWord, 0xFFFF, SetFlag<&P::ServoDiagnostic, true>},
    {w::kServoNormalWord, 0xFFFF, SetFlag<&P::ServoDiagnostic, false>},
};

constexpr WordRule kReadWords[] = {
    {w::kReadByteWord, 0xFFFF, ReadByte},
    {w::kCurrentCylinderWord, 0xFFFF, CurrentCylinder},
    {w::kCurrentHeadWord, 0xFFFF, CurrentHead},
    {w::kCylinderCountWord, 0xFFFF, CylinderCount},
    {w::kLogicalHeadCountWord, 0xFFFF, LogicalHeadCount},
    {w::kPhysicalHeadWord, 0xFFFF, PhysicalHead},
    {w::kDspRevisionWord, 0xFFFF, DspRevisionOf},
    {w::kDcOffsetWord, 0xFFFF, DcOffset},
    {w::kAcComponentsWord, 0xFFFF, AcComponents},
    {w::kHdaTemperatureWord, 0xFFFF, HdaTemperatureOf},
    {w::kMinutesSinceSpinUpWord, 0xFFFF, Minutes},
    {w::kNextAlignmentWord, 0xFFFF, AlignmentMinute<NextAlignmentMinute>},
    {w::kCalibrationTemperatureWord, 0xFFFF, CalibrationTemperature},
    {w::kTimeCriticalWord, 0xFFFF, AlignmentMinute<TimeCriticalMinute>},
};

template <size_t N>
const WordRule* Find(const WordRule (&table)[N], uint16_t word) {
  for (const WordRule& rule : table) {
    if ((word & rule.Mask) == rule.Value) return &rule;
  }
  return nullptr;
}

// A read word answers its value; a command word asked for the long reply is
// carried out and answers 0. A word below 8000h that is no read, given with the
// short reply, is a seek.
Reply Run(Target& t, Request& rq, uint16_t word, bool longReply) {
  if (longReply) {
    if (const WordRule* rule = Find(kReadWords, word)) return rule->Run(t, rq, word);
  }
  if (const WordRule* rule = Find(kCommandWords, word)) return rule->Run(t, rq, word);
  if (!longReply && word < w::kSeekLimitWord) return Seek(t, rq, word);
  return Fail(kRejected);
}

}  // namespace

void InternalCommand(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;  // bits 7 to 5 carry the LUN
  if (b1 & 0x1E) ThrowInvalidCdbField(1);
  for (int i = 4; i <= 8; ++i) {
    if (rq.Cdb[i] != 0) ThrowInvalidCdbField(i);
  }
  const bool longReply = b1 & 0x01;
  const uint16_t word = GetBe16(rq.Cdb, 2);
  AlignWhenDue(t, rq);
  const Reply reply = Run(t, rq, word, longReply);
  std::array<uint8_t, 3> answer{reply.Status, static_cast<uint8_t>(reply.Value >> 8),
                                static_cast<uint8_t>(reply.Value)};
  SendData(rq, std::span(answer).first(longReply ? 3 : 1), rq.Data.size());
  rq.ServiceUs += kWordUs;
}

}  // namespace simdrive
