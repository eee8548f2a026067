#include "chaos.h"

#include "commands.h"
#include "protocol/scsi_codes.h"

namespace simdrive {

namespace status = protocol::status;

uint64_t ChaosRng::Next() {
  uint64_t z = (State_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

enum class Answer { Genuine, Slow, Check, Busy, Conflict, AnyStatus, Garbage, Hang };

// How often each kind of answer comes, one row each, walked by DrawAnswer.
struct Weight {
  simdrive::Answer Answer;
  uint32_t Share;
};

constexpr Weight kWeights[] = {
    {Answer::Genuine, 40}, {Answer::Slow, 4},      {Answer::Check, 15},   {Answer::Busy, 8},
    {Answer::Conflict, 5}, {Answer::AnyStatus, 5}, {Answer::Garbage, 20}, {Answer::Hang, 3},
};

Answer DrawAnswer(ChaosRng& rng) {
  uint32_t total = 0;
  for (const auto& w : kWeights) total += w.Share;
  uint64_t pick = rng.Below(total);
  for (const auto& w : kWeights) {
    if (pick < w.Share) return w.Answer;
    pick -= w.Share;
  }
  return Answer::Genuine;
}

// Sense bytes of any length and content; half the time they at least start like
// fixed-format sense data.
void RandomSense(ChaosRng& rng, Outcome& out) {
  out.SenseLength = static_cast<uint8_t>(rng.Below(out.Sense.size() + 1));
  for (auto& b : out.Sense) b = static_cast<uint8_t>(rng.Next());
  if (rng.Below(2) == 0) {
    out.Sense[0] = static_cast<uint8_t>(0x70 | (out.Sense[0] & 0x80));
    out.Sense[2] &= 0x0F;
  }
}

bool SendsData(std::span<const uint8_t> cdb, DataDirection dir) {
  const Command* cmd = cdb.empty() ? nullptr : FindCommand(cdb[0]);
  return cmd != nullptr ? cmd->Phase == Phase::In : dir == DataDirection::FromDevice;
}

}  // namespace

Outcome ChaosExecute(Target& t, uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir,
                     Outcome (*genuine)(Target&, uint8_t, std::span<const uint8_t>, std::span<uint8_t>)) {
  ChaosRng rng(*t.Config.Faults.ChaosSeed, t.ChaosRequests++);
  const Answer answer = DrawAnswer(rng);
  Outcome out;
  switch (answer) {
    case Answer::Genuine:
    case Answer::Slow:
      out = genuine(t, lun, cdb, data);
      out.ServiceMs += static_cast<uint32_t>(answer == Answer::Slow ? 1000 + rng.Below(30000) : rng.Below(50));
      return out;
    case Answer::Check:
      out.Status = status::kCheckCondition;
      RandomSense(rng, out);
      break;
    case Answer::Busy: out.Status = status::kBusy; break;
    case Answer::Conflict: out.Status = status::kReservationConflict; break;
    case Answer::AnyStatus:
      out.Status = static_cast<uint8_t>(rng.Next());
      if (out.Status == status::kCheckCondition) RandomSense(rng, out);
      break;
    case Answer::Garbage:
      // GOOD status and bytes that mean nothing, of a length that may be anything
      // up to the caller's buffer. A data-out buffer is never written to.
      if (SendsData(cdb, dir)) {
        out.Transferred = static_cast<uint32_t>(rng.Below(data.size() + 1));
        for (uint32_t i = 0; i < out.Transferred; ++i) data[i] = static_cast<uint8_t>(rng.Next());
      }
      break;
    case Answer::Hang: out.Hangs = true; break;
  }
  out.ServiceMs = static_cast<uint32_t>(rng.Below(2000));
  return out;
}

}  // namespace simdrive
