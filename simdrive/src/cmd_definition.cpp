// How the drive presents itself on the bus: its operating definition (CHANGE
// DEFINITION) and its SCSI ID setting (the family's CHANGE ID, C1h and C2h).
#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

// CHANGE DEFINITION byte 3: the definition parameter.
constexpr uint8_t kUseCurrent = 0x00;
constexpr uint8_t kScsi1 = 0x01;
constexpr uint8_t kScsi2 = 0x03;

// CHANGE ID byte 4: the older form carries a 3-bit ID with the mode bit above it,
// the newer one a 4-bit ID field (for wide buses) with the mode bit in bit 4.
struct IdForm {
  uint8_t IdMask;
  uint8_t ModeBit;
};
constexpr IdForm kIdFormC1 = {0x07, 0x08};
constexpr IdForm kIdFormC2 = {0x0F, 0x10};
constexpr uint8_t kBusIds = 8;  // this bus has IDs 0 to 7

void ChangeId(Target& t, Request& rq, const IdForm& form) {
  const uint8_t b4 = rq.Cdb[4];
  if (b4 & ~(form.IdMask | form.ModeBit)) ThrowInvalidCdbField(4);
  const uint8_t id = b4 & form.IdMask;
  if (id >= kBusIds) ThrowInvalidCdbField(4);
  // With the mode bit the drive is to answer at the ID given; without it, where
  // its jumpers put it again. Either way from the next power on or reset.
  t.Nvram.Identity.ScsiId = (b4 & form.ModeBit) ? static_cast<uint8_t>(kScsiIdSet | id) : 0;
  PersistNvram(t);
}

}  // namespace

// The definition changes at once and lasts until the next power on; with the
// Save bit it is also the one the drive comes up with.
void ChangeDefinition(Target& t, Request& rq) {
  const bool save = rq.Cdb[2] & 0x01;
  if (rq.Cdb[2] & 0xFE) ThrowInvalidCdbField(2);
  const uint8_t parameter = rq.Cdb[3];
  // CCS (02h) is not a definition of this family: its drives switch to CCS mode
  // through page 09h. No parameter data is taken.
  if (parameter != kUseCurrent && parameter != kScsi1 && parameter != kScsi2) ThrowInvalidCdbField(3);
  if (GetBe(rq.Cdb, 4, 5) != 0) ThrowInvalidCdbField(8);
  if (parameter == kScsi1) t.Definition = 1;
  if (parameter == kScsi2) t.Definition = 2;
  if (save && t.Nvram.Identity.Definition != t.Definition) {
    t.Nvram.Identity.Definition = t.Definition;
    PersistNvram(t);
  }
}

void ChangeIdC1(Target& t, Request& rq) { ChangeId(t, rq, kIdFormC1); }

void ChangeIdC2(Target& t, Request& rq) { ChangeId(t, rq, kIdFormC2); }

}  // namespace simdrive
