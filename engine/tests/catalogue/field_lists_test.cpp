// The field lists of the pages: order (it decides which problem is named
// first and the revision hash), defaults and kinds.
#include <gtest/gtest.h>

#include "sheetmetal/catalogue/catalogue.hpp"

namespace sm::catalogue {
namespace {

std::string idsOf(const std::string& k, const std::string& mode) {
  auto fields = fieldsFor(*findPage(k), mode, Request{});
  std::string out;
  for (const auto& f : *fields) out += (out.empty() ? "" : " ") + f.id;
  return out;
}

TEST(CatalogueFieldLists, OrderPerPageAndMode) {
  struct Case {
    const char* k;
    const char* mode;
    const char* ids;
  };
  const Case cases[] = {
      {"t1", "con", "t1_Cm t1_Cb t1_n t1_L t1_lap"},
      {"t1", "ecc", "t1e_Cm t1e_Cb t1e_e t1e_n t1_L t1_lap"},
      {"t2", "", "t2_Cm t2_Cb t2_sp t2_cr t2_d t2_L t2_lap"},
      {"t3", "", "t3_view t3_C t3_H t3_L t3_margin"},
      {"r1", "ecc", "r1_Cb r1_Cs r1_h r1_n r1_parts r1_ab r1_as r1_lap"},
      {"r1", "two", "r1_Cb r1_Cs r1_h r1_n r1_parts r1_etwo r1_ab r1_as r1_lap"},
      {"r1", "obl", "r1_Cb r1_Cs r1_h r1_n r1_parts r1_eobl r1_ab r1_as r1_lap"},
      {"r2", "", "r2_h r2_Cb r2_Cs r2_e r2_parts r2_ab r2_as r2_lap"},
      {"r3", "", "r3_Cb r3_Cs r3_L r3_p r3_c r3_sheets r3_ab r3_as r3_lap"},
      {"r5", "", "r5_Cb r5_Cs r5_L r5_n r5_k r5_cs r5_pick r5_ab r5_as r5_lap"},
      {"r7", "", "r7_h r7_C r7_cap r7_g r7_s r7_pick r7_ab r7_as r7_lap"},
      {"s1", "", "s1_L s1_W s1_H s1_C s1_n s1_parts s1_ard s1_lap s1_asq s1_md s1_ma"},
      {"s2", "", "s2_C s2_L s2_W s2_H s2_e s2_parts s2_ard s2_lap s2_asq s2_md s2_ma"},
  };
  for (const auto& c : cases) EXPECT_EQ(idsOf(c.k, c.mode), c.ids) << c.k << " " << c.mode;
}

TEST(CatalogueFieldLists, DefaultsAndKinds) {
  struct Case {
    const char* k;
    const char* mode;
    const char* id;
    const char* def;
    const char* measure;
  };
  const Case cases[] = {
      {"t1", "ecc", "t1e_Cm", "1509.5", "length"},
      {"t1", "ecc", "t1e_n", "16", "choice"},
      {"t3", "", "t3_view", "管斜接展开", "choice"},
      {"r1", "obl", "r1_eobl", "-5", "length"},
      {"r1", "ecc", "r1_parts", "1", "count"},
      {"r5", "", "r5_cs", "", "length"},
      {"r5", "", "r5_pick", "1", "count"},
      {"r7", "", "r7_C", "1850.4", "length"},
      {"r7", "", "r7_s", "5", "count"},
      {"s1", "", "s1_ma", "10", "angle"},
      {"s1", "", "s1_parts", "2", "choice"},
      {"s2", "", "s2_C", "628.32", "length"},
      {"t2", "", "t2_sp", "65.66", "length"},
      {"r3", "", "r3_c", "10", "length"},
  };
  for (const auto& c : cases) {
    auto fields = fieldsFor(*findPage(c.k), c.mode, Request{});
    const FieldSpec* f = nullptr;
    for (const auto& x : *fields)
      if (x.id == c.id) f = &x;
    ASSERT_NE(f, nullptr) << c.id;
    EXPECT_EQ(f->def.asText(), c.def) << c.id;
    EXPECT_STREQ(measureName(fieldMeasure(*f)), c.measure) << c.id;
  }
  auto r5 = fieldsFor(*findPage("r5"), "", Request{});
  EXPECT_EQ(r5->at(5).type, "txt");
}

}  // namespace
}  // namespace sm::catalogue
