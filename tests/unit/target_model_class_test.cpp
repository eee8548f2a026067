// Model classes by product identification.
#include <gtest/gtest.h>

#include "target/model_class.h"

namespace {

TEST(ClassifyModel, ByTheFirstFourAndTheSixthCharacter) {
  const struct {
    const char* Product;
    char ModelClass;
    bool Tp;
    bool Translates;
  } cases[] = {
      {"ZQ10 1234      ", 'A', false, false}, {"ZQ11           ", 'B', false, false},
      {"ZQ22           ", 'B', false, false}, {"ZQ12           ", 'C', false, true},
      {"ZQ13           ", 'C', false, true},  {"ZQ20           ", 'D', false, true},
      {"ZQ21           ", 'E', false, true},  {"ZQ23           ", 'F', false, true},
      {"ZQ30           ", 'G', false, true},  {"ZQ31           ", 'G', false, true},
      {"ZQ32           ", 'H', false, true},  {"ZQ11 T         ", 'B', true, false},
      {"ZQ21-P         ", 'E', true, true},
      {"ZQ33           ", 0, false, false},   {"ZQ1            ", 0, false, false},
      {"zq11           ", 0, false, false},   {"XZQ11          ", 0, false, false},
      {"ST32550N       ", 0, false, false},   {"ABCDET         ", 0, true, false},
      {"ZQ10 t         ", 'A', false, false}, {"", 0, false, false},
      {"ZQ2", 0, false, false},               {"ZQ20T", 'D', false, true},
  };
  for (const auto& c : cases) {
    target::ModelClass model = target::ClassifyModel(c.Product);
    EXPECT_EQ(model.Class, c.ModelClass) << '"' << c.Product << '"';
    EXPECT_EQ(model.Recognised, c.ModelClass != 0) << '"' << c.Product << '"';
    EXPECT_EQ(model.TPVariant, c.Tp) << '"' << c.Product << '"';
    EXPECT_EQ(target::DriveTranslatesFor(model), c.Translates) << '"' << c.Product << '"';
  }
}

TEST(ClassifyModel, Zq22IsClassBExactlyLikeZq11) {
  target::ModelClass zq22 = target::ClassifyModel("ZQ22 4000       ");
  target::ModelClass zq11 = target::ClassifyModel("ZQ11 4000       ");
  EXPECT_EQ(zq22.Class, 'B');
  EXPECT_EQ(zq22.Class, zq11.Class);
  EXPECT_EQ(zq22.Recognised, zq11.Recognised);
  EXPECT_EQ(zq22.TPVariant, zq11.TPVariant);
  EXPECT_EQ(target::DriveTranslatesFor(zq22), DriveTranslatesFor(zq11));
}

}  // namespace
