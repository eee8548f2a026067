// The drive's mode pages: what they hold by default, which bits MODE SELECT may
// change, and the current and saved values.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "geometry.h"
#include "models.h"
#include "nvram.h"
#include "timing.h"

namespace simdrive {

enum class PageControl : uint8_t { Current = 0, Changeable = 1, Default = 2, Saved = 3 };

// The control mode page, and its bit that asks for descriptor-format sense (byte 2).
constexpr uint8_t kControlPage = 0x0A;
constexpr uint8_t kDSenseBit = 0x04;

// What page values are derived from.
struct PageContext {
  const ModelInfo& model;
  const Geometry& geometry;
  const Timing& timing;
  uint16_t blockLength;
  const Identity& identity;
  bool tpVariant;
  bool makerVendor;
  const std::bitset<64>& absentPages;  // pages the drive does not have
  bool descriptorSense;                // the control page has D_SENSE, set by default
};

class ModePages {
 public:
  // Builds every page for the drive and lays the saved values over the defaults:
  // only the changeable bits of a saved page are taken, so what the geometry fixes
  // can never be contradicted by an old nvram.
  void Init(const PageContext& context, const std::map<uint8_t, std::vector<uint8_t>>& saved);

  bool Has(uint8_t code) const { return index_[code & 0x3F] >= 0; }
  bool Savable(uint8_t code) const;
  // The page's bytes (code byte first) for a page control; the code byte carries PS.
  std::span<const uint8_t> Page(uint8_t code, PageControl control) const;
  // Every page the drive has, in ascending order of code.
  const std::vector<uint8_t>& Codes() const { return codes_; }

  // Checks a page from a MODE SELECT parameter list: its length must be the drive's
  // and bits outside the changeable mask must keep their current value. Returns the
  // offset within the page of the first byte at fault, or -1.
  int Check(uint8_t code, std::span<const uint8_t> page) const;
  void SetCurrent(uint8_t code, std::span<const uint8_t> page);
  void SaveCurrent(uint8_t code);
  // Builds a page again from what it is derived from (the serial number page
  // after the serial number changed); its values become the defaults.
  void Reload(uint8_t code, const PageContext& context);
  // A reset brings the current values back to the saved ones.
  void RevertToSaved();
  // The saved values as nvram keeps them (savable pages only).
  std::map<uint8_t, std::vector<uint8_t>> SavedForNvram() const;

 private:
  struct Entry {
    uint8_t code;
    bool savable;
    std::vector<uint8_t> defaults, changeable, current, saved;
  };
  std::vector<Entry> entries_;
  std::array<int, 64> index_{};
  std::vector<uint8_t> codes_;
};

}  // namespace simdrive
