/*
 * Draws the pieces of a square-to-round development as loose faces, moved by tau between their
 * flat layout and the formed shape.
 */
#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

namespace K = sm::kernel;

constexpr double JOINT_K = 0.95, STRIP_K = 0.8;

}  // namespace

Mesh sqPiecesMesh(const K::SqDevelopment& dev, const K::SqFlatGeometry& flat, double tau) {
  Mesh mesh;
  // Without both mappings there is nothing to place, so an empty mesh comes back.
  if (!dev.map3 || !dev.P3) return mesh;
  for (size_t i = 0; i < dev.pieces.size(); ++i) {
    const K::SqPiece& pc = dev.pieces[i];
    const K::Pt off = i < flat.off.size() ? flat.off[i] : K::Pt{0, 0};
    const int pi = static_cast<int>(i);
    auto laid = [&](const K::Pt& p) { return P3{p[0] + off[0], p[1] + off[1], 0}; };
    auto mapped = [&](int own, const K::Pt& p) { return lerp3(laid(p), dev.map3(pi, own, p), tau); };
    for (const auto& t : pc.tl) {
      PolyFace f;
      for (int v : t) {
        const auto at = pc.fp.find(v);
        // A corner missing from fp stops the triangle short of three points, so the size check
        // below drops it.
        if (at == pc.fp.end()) break;
        f.p.push_back(lerp3(laid(at->second), dev.P3(v), tau));
      }
      if (f.p.size() == 3) mesh.opt.polys.push_back(std::move(f));
    }
    for (const K::SqQuad& q : pc.quads) {
      // Joint quads and strip quads get different shading factors; each point is mapped with its
      // own owner, as are the outline points below.
      PolyFace f{{}, q.t == "j" ? JOINT_K : STRIP_K};
      for (const K::Pt& p : q.f) f.p.push_back(mapped(q.own, p));
      mesh.opt.polys.push_back(std::move(f));
    }
    Edge3 outline{{}, true};
    for (const auto& p : pc.outline) outline.p.push_back(mapped(p.own, p.p));
    mesh.opt.edges.push_back(std::move(outline));
  }
  return mesh;
}

}  // namespace sm::drawing
