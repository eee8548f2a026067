// The drive's mode pages: what they hold by default, which bits MODE SELECT may
// change, and the current and saved values.
#pragma once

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
  const ModelInfo& Model;
  const simdrive::Geometry& Geometry;
  const simdrive::Timing& Timing;
  uint16_t BlockLength;
  const simdrive::Identity& Identity;
  bool TpVariant;
  bool MakerVendor;
  const std::bitset<64>& AbsentPages;  // pages the drive does not have
  bool DescriptorSense;                // the control page has D_SENSE, set by default
};

class ModePages {
 public:
  // Builds every page for the drive and lays the saved values over the defaults:
  // only the changeable bits of a saved page are taken, so what the geometry fixes
  // can never be contradicted by an old nvram.
  void Init(const PageContext& context, const std::map<uint8_t, std::vector<uint8_t>>& saved);

  // Pages are named by code and subpage; subpage 0 is the page of the plain form.
  bool Has(uint8_t code, uint8_t subpage = 0) const { return Find(code, subpage) != nullptr; }
  bool Savable(uint8_t code, uint8_t subpage = 0) const;
  // The page's bytes (code byte first) for a page control; the code byte carries PS.
  std::span<const uint8_t> Page(uint8_t code, PageControl control, uint8_t subpage = 0) const;
  // Every page the drive has as code << 8 | subpage, in ascending order: a page's
  // subpages follow it.
  const std::vector<uint16_t>& Keys() const { return Keys_; }

  // Checks a page from a MODE SELECT parameter list: its length must be the drive's
  // and bits outside the changeable mask must keep their current value. Returns the
  // offset within the page of the first byte at fault, or -1.
  int Check(uint8_t code, uint8_t subpage, std::span<const uint8_t> page) const;
  void SetCurrent(uint8_t code, uint8_t subpage, std::span<const uint8_t> page);
  void SaveCurrent(uint8_t code, uint8_t subpage);
  // Builds a page again from what it is derived from (the serial number page
  // after the serial number changed); its values become the defaults.
  void Reload(uint8_t code, const PageContext& context);
  // A reset brings the current values back to the saved ones.
  void RevertToSaved();
  // The saved values as nvram keeps them (savable pages only).
  std::map<uint8_t, std::vector<uint8_t>> SavedForNvram() const;

 private:
  struct Entry {
    uint8_t Code;
    uint8_t Subpage;
    bool Savable;
    std::vector<uint8_t> Defaults, Changeable, Current, Saved;
  };
  const Entry* Find(uint8_t code, uint8_t subpage) const;
  Entry& At(uint8_t code, uint8_t subpage) { return Entries_[static_cast<size_t>(Find(code, subpage) - Entries_.data())]; }
  std::vector<Entry> Entries_;
  std::vector<uint16_t> Keys_;
};

}  // namespace simdrive
