// Which heights and which station order a page of a door or insulated elbow
// uses: edge pages are half pages on a round section, heart pages run round a
// racetrack section with an upper and a lower half.
#include "sheetmetal/kernel/profile.hpp"

namespace sm::kernel {

namespace {

struct PageChoice {
  std::vector<double> pos;
  std::vector<int> idx;
  const std::vector<double>* hi = nullptr;
  const std::vector<double>* lo = nullptr;  // heart pages only
  double drop = 0;
  double r = 0;    // edge pages: radius of the round section
  double ext = 0;  // heart pages: widening of the racetrack
};

std::vector<double> evenPositions(std::size_t count, double pitch) {
  std::vector<double> pos;
  for (std::size_t k = 0; k < count; ++k) pos.push_back(static_cast<double>(k) * pitch);
  return pos;
}

PageChoice edgePage(const std::vector<int>& seqEdge, double pitch, const std::vector<double>& edge, double r,
                    double drop) {
  return {evenPositions(seqEdge.size(), pitch), seqEdge, &edge, nullptr, drop, r, 0};
}

PageChoice heartPage(const StadiumSeq& order, const std::vector<double>& hi, const std::vector<double>& lo,
                     double ext) {
  return {order.pos, order.idx, &hi, &lo, 0, 0, ext};
}

[[noreturn]] void mismatch() { throw KernelError("弯头页型与计算结果不符"); }

// Door and 16-part elbows have link and centre pages; any other mode than
// "link" is the centre page. The 12-part elbow's hearts are all alike.
PageChoice choosePage(const VariantModel& model, const std::string& variant, const std::string& mode) {
  const bool edge = mode == "edge", link = mode == "link";
  if (variant == "door") {
    const auto* m = std::get_if<DoorModel>(&model);
    if (!m) mismatch();
    if (edge) return edgePage(m->seqEdge, m->pitch, m->edge, m->r, m->edgeAdd);
    return heartPage(m->heart, link ? m->halfEdge : m->halfCenter, m->halfCenter, m->ext);
  }
  if (variant == "cold12") {
    const auto* m = std::get_if<Cold12Model>(&model);
    if (!m) mismatch();
    if (edge) return edgePage(m->seqEdge, m->pitch, m->edge, m->De / 2, 0);
    return heartPage(m->heartSeq, m->heart, m->heart, m->ext);
  }
  if (variant == "cold16") {
    const auto* m = std::get_if<Cold16Model>(&model);
    if (!m) mismatch();
    if (edge) return edgePage(m->seqEdge, m->pitch, m->edge, m->D / 2, 0);
    return link ? heartPage(m->heartSeq, m->linkEdge, m->linkCenter, m->ext)
                : heartPage(m->heartSeq, m->center, m->center, m->ext);
  }
  mismatch();
}

ProfileSpec specOf(const PageChoice& c, double seam) {
  ProfileSpec s;
  s.pos = c.pos;
  s.idx = c.idx;
  s.hi = *c.hi;
  if (c.lo) s.lo = *c.lo;
  if (c.drop > 0) s.botDrop = c.drop;
  s.endLap = seam;
  return s;
}

std::vector<double> perGenerator(const std::vector<double>& heights, const std::vector<int>& idx) {
  std::vector<double> out;
  for (int i : idx) out.push_back(heights.at(static_cast<std::size_t>(i)));
  return out;
}

}  // namespace

VariantPattern elbowVariantPattern(const VariantPatternParams& p) {
  const PageChoice c = choosePage(p.m, p.variant, p.mode);
  VariantPattern out;
  ElbowFigureOptions& o = out.options;
  o.prof = specOf(c, p.seam);
  const PageOutline outline = profileFlatGeometry(o.prof);
  out.cutWidth = outline.right - outline.left;
  o.seam = p.seam;
  o.pos = c.pos;
  o.hi = perGenerator(*c.hi, c.idx);
  if (c.lo) {
    out.kind = "stadium";
    o.Cb = p.C;
    o.ext = c.ext;
    o.lo = perGenerator(*c.lo, c.idx);
  } else {
    out.kind = "elbow";
    o.r = c.r;
    o.C = p.C;
  }
  return out;
}

Records elbowVariantCutPiece(const VariantModel& m, const std::string& variant, const std::string& mode,
                             double C, double seam) {
  (void)C;  // the strip length comes from the model's own positions
  Records out;
  for (const Polyline& P : profileFlatGeometry(specOf(choosePage(m, variant, mode), seam)).cuts)
    out.push_back({"cut", true, P, {}, {}});
  return out;
}

}  // namespace sm::kernel
