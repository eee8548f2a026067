#include "models.h"

namespace simdrive {
namespace {

using L = ReservedLayout;
using S = SenseFormat;

// One row per class, in the order product ids are tested (ZQ11 and ZQ22 before
// ZQ10, ZQ31 before ZQ30). Geometry is what the class ships with; a drive created
// with more blocks than that gets more cylinders of the same make.
constexpr ModelInfo kModels[] = {
    {'B', {"ZQ11", "ZQ22"}, 8, 1930, 3600, 80, 1, L::Outer, 10, 1, {{1000, 53}},
     64 * 1024, 4000, 28000, 1500, "B215", S::Short, false, 0x10},
    {'A', {"ZQ10", nullptr}, 15, 1632, 3600, 88, 0, L::Middle, 20, 1, {{1000, 36}},
     32 * 1024, 5000, 32000, 1500, "A108", S::Short, false, 0x10},
    {'C', {"ZQ12", "ZQ13"}, 19, 1980, 5400, 72, 1, L::Outer, 4, 3, {{300, 72}, {350, 66}, {350, 58}},
     128 * 1024, 3000, 25000, 1200, "C306", S::Short, false, 0x10},
    {'D', {"ZQ20", nullptr}, 9, 2500, 5400, 64, 1, L::Outer, 6, 6,
     {{150, 84}, {170, 80}, {170, 76}, {170, 72}, {170, 68}, {170, 64}},
     256 * 1024, 2500, 22000, 1000, "D412", S::Long, true, 0x10},
    {'E', {"ZQ21", nullptr}, 13, 2600, 5400, 64, 1, L::Outer, 6, 6,
     {{160, 90}, {170, 86}, {170, 80}, {170, 74}, {170, 68}, {160, 62}},
     256 * 1024, 2500, 21000, 1000, "E420", S::Long, true, 0x10},
    {'F', {"ZQ23", nullptr}, 18, 2700, 7200, 60, 1, L::Outer, 8, 7,
     {{140, 100}, {140, 96}, {145, 90}, {145, 84}, {145, 78}, {145, 72}, {140, 66}},
     512 * 1024, 2000, 19000, 900, "F503", S::Long, true, 0x10},
    {'G', {"ZQ31", "ZQ30"}, 19, 2800, 7200, 60, 1, L::Outer, 8, 8,
     {{120, 112}, {125, 106}, {125, 100}, {125, 94}, {125, 88}, {125, 82}, {125, 76}, {130, 70}},
     512 * 1024, 1500, 18000, 800, "G611", S::Long, true, 0x30},
    {'H', {"ZQ32", nullptr}, 9, 3400, 7200, 56, 1, L::Outer, 10, 8,
     {{120, 128}, {125, 120}, {125, 112}, {125, 106}, {125, 98}, {125, 92}, {125, 86}, {130, 80}},
     1024 * 1024, 1200, 16000, 700, "H702", S::Long, true, 0x30},
};

// The family's drive of today, of no class of the older generations (it has none of
// their device-error bytes, internal memories or address translation): a 12 TB disk
// of 4096-byte sectors, sold with 512-byte logical blocks on them (512e) or, as the
// 4Kn variant, with 4096-byte blocks. The zones are the 512-byte recording the
// simulation lays out; capacityBytes is what the drive holds whatever the length.
// The physical block the drive reports (READ CAPACITY(16), block limits) follows
// from physicalBlockBytes: exponent 3 for the 512e drive, 0 for the 4Kn one, the
// lowest aligned block 0 for both.
// Its system cylinders (defect lists, logs, spare tracks) are the outermost, so a
// defective track finds a spare track without a search of the user area.
constexpr ModelInfo kModernModel = {0, {"ZQ50", nullptr}, 16, 500000, 7200, 64, 1, L::Outer, 8, 8,
                                    {{110, 3400}, {120, 3200}, {120, 3000}, {130, 2800}, {130, 2600}, {130, 2400},
                                     {130, 2200}, {130, 2000}},
                                    1024 * 1024, 300, 9000, 300, "M105", S::Plain, true, 0x02, true,
                                    12'000'138'625'024, 4096};

// A drive whose product id names no class: a plain single-zone disk.
constexpr ModelInfo kUnknownModel = {0, {nullptr, nullptr}, 8, 1024, 3600, 64, 1, L::None, 0, 1, {{1000, 64}},
                                     64 * 1024, 4000, 30000, 1500, "0100", S::Plain, true, 0x10};

}  // namespace

const ModelInfo& ModelForProduct(std::string_view productId) {
  const std::string_view code = productId.substr(0, 4);
  if (code == kModernModel.Prefixes[0]) return kModernModel;
  for (const auto& model : kModels) {
    for (const char* prefix : model.Prefixes) {
      if (prefix != nullptr && code == prefix) return model;
    }
  }
  return kUnknownModel;
}

bool IsNative4KVariant(std::string_view productId) {
  return ModelForProduct(productId).Modern && productId.size() > 6 && productId[6] == 'N';
}

uint16_t DefaultBlockLength(std::string_view productId) { return IsNative4KVariant(productId) ? 4096 : 512; }

uint8_t PhysicalBlockExponent(const ModelInfo& model, uint16_t blockLength) {
  uint8_t exponent = 0;
  while (blockLength != 0 && (uint32_t{blockLength} << (exponent + 1)) <= model.PhysicalBlockBytes) ++exponent;
  return (uint32_t{blockLength} << exponent) == model.PhysicalBlockBytes ? exponent : 0;
}

bool IsTPVariant(std::string_view productId) {
  return productId.size() > 5 && (productId[5] == 'T' || productId[5] == 'P');
}

bool IsMakerVendor(std::string_view vendorId) { return vendorId.substr(0, 2) == "QZ"; }

}  // namespace simdrive
