/*
 * Turns rows of 3D points, extra polygons and faces into a shaded drawing. Every point is
 * projected by the view's yaw and clamped elevation, faces are lit by one fixed light and sorted
 * by depth, and strokes for outlines, columns and lines are laid over them. solid writes SVG,
 * unless a SolidPictureScope is live: then the picture goes to the innermost scope and an empty
 * string comes back. lerp3 and morphRows blend flat and formed points for the drawing files.
 */
#include "sheetmetal/drawing/solid.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/drawing/solid_picture.hpp"

namespace sm::drawing {
namespace {

constexpr P3 LIGHT{0.35, -0.45, 0.82};

bool finite3(const P3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The normal comes from Newell's sum, so any planar polygon works, and the absolute dot product
// makes its winding irrelevant; a degenerate polygon gives 0.
double litOf(const std::vector<P3>& p) {
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P3& a = p[i];
    const P3& b = p[(i + 1) % p.size()];
    nx += (a[1] - b[1]) * (a[2] + b[2]);
    ny += (a[2] - b[2]) * (a[0] + b[0]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
  }
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len == 0) len = 1;
  return std::abs(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]) / len;
}

struct Face {
  std::vector<Pt> pts;
  // depth is the mean projected depth of the corners, used only to order faces.
  double depth, opacity;
};

// A face with any non-finite corner is left out: it would write NaN.
void addFace(std::vector<Face>& out, const std::vector<P3>& p, double opacity, const View& v) {
  if (p.empty() || !std::isfinite(opacity)) return;
  Face f{{}, 0, opacity};
  for (const P3& q : p) {
    if (!finite3(q)) return;
    const Projected s = project(q, v);
    f.pts.push_back({s.x, s.y});
    f.depth += s.depth;
  }
  f.depth /= static_cast<double>(p.size());
  if (!std::isfinite(f.depth)) return;
  out.push_back(std::move(f));
}

std::vector<Pt> screen(const Line3& l, const View& v) {
  std::vector<Pt> s;
  for (const P3& q : l) {
    const Projected p = project(q, v);
    s.push_back({p.x, p.y});
  }
  return s;
}

Style strokeStyle(const char* colour, double width, double opacity) {
  std::string a = "fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + n3(width) + "\"";
  if (opacity != 1) a += " stroke-opacity=\"" + n3(opacity) + "\"";
  return {a, NO_LAYER};
}

bool allPtsFinite(const std::vector<Pt>& pts) {
  for (const Pt& p : pts)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  return true;
}

// The innermost live SolidPictureScope, or null; each scope saves the one it replaced and restores
// it on destruction, so scopes must end in reverse order.
SolidPictureScope* g_pictureScope = nullptr;

}  // namespace

double elClamp(double el) {
  // A non-finite elevation falls back to ROT0.el; any other is held between 0.10 and 0.52 radians.
  if (!std::isfinite(el)) return ROT0.el;
  return std::clamp(el, 0.10, 0.52);
}

Projected project(const P3& p, const View& v) {
  const double ca = std::cos(v.yaw), sa = std::sin(v.yaw);
  const double el = elClamp(v.el), ce = std::cos(el), se = std::sin(el);
  // Yaw turns the point about z and the elevation then tilts it; screen y is negated for SVG's
  // downward axis, and the third value is the depth used for sorting.
  const double X = p[0] * ca - p[1] * sa, Y = p[0] * sa + p[1] * ca;
  return {X, -(Y * se + p[2] * ce), Y * ce - p[2] * se};
}

std::array<double, 4> solidFrame(const Rows3& rows, const SolidOpt& o, const View& v) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  auto take = [&](const P3& q) {
    const Projected s = project(q, v);
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) return;
    x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
  };
  for (const auto& r : rows)
    for (const P3& q : r) take(q);
  for (const auto& f : o.polys)
    for (const P3& q : f.p) take(q);
  for (const auto& f : o.faces)
    for (const P3& q : f) take(q);
  if (x0 > x1) x0 = y0 = -1, x1 = y1 = 1;
  // The frame is a square 12% larger than the wider extent, so extents of 100 by 40 give a side of
  // 112 centred on the box. With no finite point it falls back to the box -1..1. Only rows, polys
  // and faces count, so lines, edges and thin strokes may fall outside.
  const double side = 1.12 * std::max({x1 - x0, y1 - y0, 1e-6});
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  return {cx - side / 2, cy - side / 2, side, side};
}

SolidPicture solidPicture(const Rows3& rows, const SolidOpt& o, const View& v) {
  SolidPicture pic;
  pic.frame = solidFrame(rows, o, v);
  // Stroke widths scale with the frame, so they look alike at any model size.
  const double sw = pic.frame[2] / 300;
  pic.faceWidth = sw;

  std::vector<Face> faces;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    // Quads join neighbouring rows up to the shorter row's length.
    const size_t n = std::min(rows[i].size(), rows[i + 1].size());
    for (size_t j = 0; j + 1 < n; ++j) {
      if (o.skip && o.skip(i, j)) continue;
      const std::vector<P3> q{rows[i][j], rows[i][j + 1], rows[i + 1][j + 1], rows[i + 1][j]};
      // Opacity runs from 0.20 for faces edge-on to the light up to about 0.82 for faces square to
      // it.
      addFace(faces, q, 0.20 + 0.62 * litOf(q), v);
    }
  }
  for (const auto& f : o.polys) addFace(faces, f.p, (0.20 + 0.62 * litOf(f.p)) * f.k, v);
  for (const auto& f : o.faces) addFace(faces, f, 0.72, v);
  // Larger depths come first so smaller-depth faces paint over them; the stable sort keeps equal
  // depths in insertion order.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const Face& a, const Face& b) { return a.depth > b.depth; });
  pic.faces.reserve(faces.size());
  for (auto& f : faces) pic.faces.push_back({std::move(f.pts), f.opacity});

  // A stroke with a non-finite point is left out, as the markup leaves it.
  auto stroke = [&](std::vector<Pt> pts, Ink ink, double width, double opacity = 1, bool closed = false) {
    if (pts.empty() || !allPtsFinite(pts)) return;
    pic.strokes.push_back({std::move(pts), ink, width, opacity, closed});
  };
  // Strokes are gathered after all faces, so they are drawn on top.
  std::vector<size_t> outline;
  if (o.outlineRows) {
    outline = *o.outlineRows;
  } else if (!rows.empty()) {
    // Without outlineRows the first and last rows are outlined; indices past the end are ignored
    // below.
    outline = {0, rows.size() - 1};
  }
  for (size_t i : outline)
    if (i < rows.size()) stroke(screen(rows[i], v), Ink::Fig, 2.4 * sw);
  auto column = [&](size_t j) {
    Line3 c;
    for (const auto& r : rows)
      if (j < r.size()) c.push_back(r[j]);
    return c;
  };
  const size_t cols = rows.empty() ? 0 : rows[0].size();
  if (o.seg)
    for (size_t j = 0; j < cols; ++j) stroke(screen(column(j), v), Ink::Fig, 0.8 * sw, 0.5);
  // The first and last columns form the boundary, drawn in the mark ink.
  if (!o.noBoundary && cols > 0) {
    stroke(screen(column(0), v), Ink::Mark, 2.4 * sw);
    stroke(screen(column(cols - 1), v), Ink::Mark, 2.4 * sw);
  }
  for (const auto& l : o.thin) stroke(screen(l, v), Ink::Fig, 0.8 * sw, 0.5);
  for (const auto& e : o.edges) stroke(screen(e.p, v), Ink::Fig, 2 * sw, 1, e.closed);
  for (const auto& l : o.lines) stroke(screen(l, v), Ink::Mark, 2.4 * sw);
  return pic;
}

std::string solidSvg(const SolidPicture& p) {
  Dwg d;
  // Every face shares its stroke; only the fill opacity is its own.
  const std::string faceStroke = "\" stroke=\"var(--fig)\" stroke-width=\"" + n3(p.faceWidth) +
                                 "\" stroke-opacity=\"" + n3(FACE_STROKE_OPACITY) + "\"";
  for (const auto& f : p.faces)
    d.poly(f.pts, {"fill=\"var(--fig)\" fill-opacity=\"" + n3(f.opacity) + faceStroke, NO_LAYER}, true);
  for (const auto& s : p.strokes)
    d.poly(s.pts, strokeStyle(s.ink == Ink::Mark ? "var(--mark)" : "var(--fig)", s.width, s.opacity),
           s.closed);
  return d.out(0, false, p.frame);
}

std::string solid(const Rows3& rows, const SolidOpt& o, const View& v) {
  SolidPicture pic = solidPicture(rows, o, v);
  if (g_pictureScope) {
    g_pictureScope->picture() = std::move(pic);
    return "";
  }
  return solidSvg(pic);
}

SolidPictureScope::SolidPictureScope() : saved_(g_pictureScope) { g_pictureScope = this; }
SolidPictureScope::~SolidPictureScope() { g_pictureScope = saved_; }

std::string solid(const Mesh& m, const View& v) { return solid(m.rows, m.opt, v); }

P3 lerp3(const P3& flat, const P3& formed, double tau) {
  return {flat[0] + (formed[0] - flat[0]) * tau, flat[1] + (formed[1] - flat[1]) * tau,
          flat[2] + (formed[2] - flat[2]) * tau};
}

// The output has the shape of formed; where flat has no matching point the formed point is used,
// so that point does not move with tau.
Rows3 morphRows(const Rows3& flat, const Rows3& formed, double tau) {
  Rows3 out(formed.size());
  for (size_t i = 0; i < formed.size(); ++i)
    for (size_t j = 0; j < formed[i].size(); ++j) {
      P3 f = i < flat.size() && j < flat[i].size() ? flat[i][j] : formed[i][j];
      if (!std::isfinite(f[2])) f[2] = 0;  // a missing flat z lies in the plane
      out[i].push_back(lerp3(f, formed[i][j], tau));
    }
  return out;
}

}  // namespace sm::drawing
