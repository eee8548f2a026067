#include "target/model_class.h"

namespace target {

namespace {

struct ModelCode {
  const char* Code;
  char ModelClass;
};

// The first match counts. ZQ22 is a later build of the ZQ11 and behaves as one.
// The maker's modern drives (ZQ50...) are deliberately not listed: they have none
// of the classes' device-error bytes, internal memories or address translation,
// so the console serves them as it serves any standard disk.
constexpr ModelCode kModelCodes[] = {
    {"ZQ11", 'B'}, {"ZQ22", 'B'}, {"ZQ10", 'A'}, {"ZQ12", 'C'}, {"ZQ13", 'C'}, {"ZQ20", 'D'},
    {"ZQ21", 'E'}, {"ZQ23", 'F'}, {"ZQ31", 'G'}, {"ZQ30", 'G'}, {"ZQ32", 'H'},
};

}  // namespace

ModelClass ClassifyModel(std::string_view productId) {
  ModelClass model;
  std::string_view prefix = productId.substr(0, 4);
  for (const ModelCode& row : kModelCodes) {
    if (prefix == row.Code) {
      model.Class = row.ModelClass;
      break;
    }
  }
  model.Recognised = model.Class != 0;
  model.TPVariant = productId.size() > 5 && (productId[5] == 'T' || productId[5] == 'P');
  return model;
}

bool DriveTranslatesFor(const ModelClass& model) { return model.Class >= 'C' && model.Class <= 'H'; }

}  // namespace target
