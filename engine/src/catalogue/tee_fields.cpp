// Fields and input groups of the tee pages (t1, t2, t3).
#include "tee_pages.hpp"

namespace sm::catalogue::tee {

// Mode "ecc" gives the eccentric list with an extra offset field, and any other mode gives the
// concentric one; both lists end with the same t1_L and t1_lap ids, so length and lap survive a
// mode switch. The defaults match the fallbacks runT1 reads, and "sel:12,16,24" offers exactly the
// part counts runT1 accepts.
Fields t1Fields(const std::string& mode, const Request&) {
  const FieldSpec length{"t1_L", "支管三通长", "从最低处窝里量起", 50, ""};
  const FieldSpec lap{"t1_lap", "环缝搭节", "展开条两头各加", 2.5, ""};
  if (mode == "ecc")
    return {{"t1e_Cm", "主管周长", "保温后", 1509.5, ""},
            {"t1e_Cb", "支管周长", "", 87, ""},
            {"t1e_e", "外偏距", "主管最外侧到支管外壁", 97, ""},
            {"t1e_n", "份数", "sel:12,16,24", 16, ""},
            length,
            lap};
  return {{"t1_Cm", "主管周长", "保温后", 450, ""},
          {"t1_Cb", "支管周长", "等径三通填相同", 200, ""},
          {"t1_n", "份数", "sel:12,16,24", 12, ""},
          length,
          lap};
}

// Mode and request are ignored; the defaults equal the fallbacks runT2 passes to rq.val.
Fields t2Fields(const std::string&, const Request&) {
  return {{"t2_Cm", "主管棉周长", "", 450, ""},
          {"t2_Cb", "支管棉周长", "", 200, ""},
          {"t2_sp", "铁外或嵴高", "脊背高；45° 填直径", 65.66, ""},
          {"t2_cr", "铁内或窝里高", "已知角度时填 0", 0, ""},
          {"t2_d", "铁直径", "量高所用管的直径", 50, ""},
          {"t2_L", "支管三通长", "从最低处窝里量起", 50, ""},
          {"t2_lap", "环缝搭节", "展开条两头各加", 2.5, ""}};
}

Fields t3Fields(const std::string&, const Request&) {
  // The choice text is built from the two view constants, and runT3 compares the stored text with
  // PLANE_VIEW, so the options and the constants must stay equal.
  return {{"t3_view", "出图", std::string("sel:") + MITER_VIEW + "," + PLANE_VIEW, MITER_VIEW, ""},
          {"t3_C", "周长", "", 80, ""},
          {"t3_H", "斜最长度", "最长与最短母线之差", 19, ""},
          {"t3_L", "管长度", "所有斜长通加这个长", 50, ""},
          {"t3_margin", "椭圆外留边", "平面四周各留", 20, ""}};
}

// Group ids must match the field ids t1Fields gives for the same mode; for any mode other than
// "ecc" or "con" no groups are returned.
std::optional<Groups> t1Groups(const std::string& mode, const std::vector<std::string>&) {
  if (mode == "ecc")
    return Groups{{"主管、支管与偏距", {"t1e_Cm", "t1e_Cb", "t1e_e"}},
                  {"分份与加工余量", {"t1e_n", "t1_L", "t1_lap"}}};
  if (mode == "con")
    return Groups{{"主管与支管", {"t1_Cm", "t1_Cb"}}, {"分份与加工余量", {"t1_n", "t1_L", "t1_lap"}}};
  return std::nullopt;
}

// The three groups together cover all seven t2 field ids.
std::optional<Groups> t2Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"主管与支管", {"t2_Cm", "t2_Cb"}},
                {"铁件实测尺寸", {"t2_sp", "t2_cr", "t2_d"}},
                {"支管长度与搭接", {"t2_L", "t2_lap"}}};
}

std::optional<Groups> t3Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"出图与管周长", {"t3_view", "t3_C"}}, {"斜切长度与留边", {"t3_H", "t3_L", "t3_margin"}}};
}

}  // namespace sm::catalogue::tee
