// Nests a project file's parts with libnest2d (no-fit placer, first-fit
// selection, OpenMP threads) on the same sheet, gap and angles as ours, so
// the benchmarks can print both. Each part goes in as the convex hull of its
// outer contour, as libnest2d packs it; the layout is written back as a project file for the
// outside check, with parts it could not place beside the sheet.
// usage: nest_yardstick <project> --sheet WxH [--gap g] [--rotations a,b,...]
// The project text goes to stdout, {"placed","parts","usedHeight","ms","threads"} to stderr.
#include <omp.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <libnest2d/libnest2d.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;

struct Request {
  std::string project;
  double width = 0, height = 0, gap = 0;
  std::vector<double> rotations{0, 90, 180, 270};
};

bool parseRequest(int argc, char** argv, Request& r) {
  if (argc < 2) return false;
  r.project = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--sheet") {
      const auto x = v.find('x');
      if (x == std::string::npos) return false;
      r.width = std::stod(v.substr(0, x));
      r.height = std::stod(v.substr(x + 1));
    } else if (a == "--gap") {
      r.gap = std::stod(v);
    } else if (a == "--rotations") {
      r.rotations.clear();
      std::stringstream in(v);
      for (std::string item; std::getline(in, item, ',');) r.rotations.push_back(std::stod(item));
    } else {
      return false;
    }
  }
  return r.width > 0 && r.height > 0 && !r.rotations.empty();
}

// The contour with the largest area, clockwise as libnest2d's clipper backend wants it, closed.
ClipperLib::Path outerContour(const GridPaths& polys) {
  ClipperLib::Path outer;
  double largest = -1;
  for (const auto& p : polys)
    if (std::abs(ClipperLib::Area(p)) > largest) largest = std::abs(ClipperLib::Area(p)), outer = p;
  if (ClipperLib::Orientation(outer)) ClipperLib::ReversePath(outer);
  if (!outer.empty() && !(outer.front() == outer.back())) outer.push_back(outer.front());
  return outer;
}

// Our transform for a libnest2d placement: the turn, then the shift that
// brings our turned outline's box onto libnest2d's. The turn that puts
// every corner of libnest2d's hull on a corner of ours is the one, whichever
// way round the two count angles.
sm::sheet::PartTransform transformOf(const GridPaths& polys, sm::sheet::PartTransform t,
                                     const libnest2d::Item& placed) {
  const double degrees = static_cast<double>(placed.rotation()) * 180.0 / libnest2d::Pi;
  const auto theirs = placed.boundingBox();
  const ClipperLib::Path& shape = placed.transformedShape().Contour;
  sm::sheet::PartTransform found = t;
  double nearest = INFINITY;
  for (double angle : {degrees, -degrees}) {
    t.angle = std::round(angle * 1e6) / 1e6;
    t.dx = t.dy = 0;
    const auto ours = sm::geometry::gridBox(placePolys(polys, t));
    t.dx = static_cast<double>(theirs.minCorner().X - ours.minX) / NEST_SCALE;
    t.dy = static_cast<double>(theirs.minCorner().Y - ours.minY) / NEST_SCALE;
    const ClipperLib::Path outer = outerContour(placePolys(polys, t));
    double apart = 0;
    for (const auto& p : shape) {
      double d = INFINITY;
      for (const auto& q : outer) d = std::min(d, std::hypot(double(p.X - q.X), double(p.Y - q.Y)));
      apart = std::max(apart, d);
    }
    if (apart < nearest) nearest = apart, found = t;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  Request r;
  if (!parseRequest(argc, argv, r)) {
    std::cerr << "usage: nest_yardstick <project> --sheet WxH [--gap g] [--rotations a,b,...]\n";
    return 2;
  }
  std::ifstream in(r.project);
  std::stringstream text;
  text << in.rdbuf();
  NestingLayout layout = deserializeProject(text.str());
  layout.stock.width = r.width;
  layout.stock.height = r.height;
  const std::vector<PackItem> items = layout.packItems();

  std::vector<libnest2d::Item> pile;
  std::vector<GridPaths> upright;
  for (const PackItem& item : items) {
    sm::sheet::PartTransform t = layout.part(item.part)->transform;
    t.angle = t.dx = t.dy = 0;
    upright.push_back(placePolys(item.polys, {0, t.mirrorX, t.mirrorY, 0, 0}));
    // Its no-fit polygons hold for convex shapes only: each part goes in as its hull.
    libnest2d::PolygonImpl outer;
    outer.Contour = outerContour(upright.back());
    pile.emplace_back(libnest2d::shapelike::convexHull(outer));
  }
  libnest2d::NestConfig<libnest2d::NfpPlacer, libnest2d::FirstFitSelection> config;
  config.placer_config.rotations.clear();
  for (double a : r.rotations)
    config.placer_config.rotations.push_back(libnest2d::Radians(a * libnest2d::Pi / 180));
  // Strip packing: the shortest pile that stays within the sheet's width,
  // then the lowest part; libnest2d moves the pile to the corner afterwards.
  config.placer_config.alignment = libnest2d::NfpPlacer::Config::Alignment::BOTTOM_LEFT;
  config.placer_config.starting_point = libnest2d::NfpPlacer::Config::Alignment::BOTTOM_LEFT;
  const double width = r.width * NEST_SCALE;
  auto pile_box = std::make_shared<libnest2d::Box>();
  auto pile_empty = std::make_shared<bool>(true);
  config.placer_config.before_packing = [pile_box, pile_empty](const auto& merged, const auto&, const auto&) {
    *pile_empty = merged.empty();
    if (!merged.empty()) *pile_box = libnest2d::shapelike::boundingBox(merged);
  };
  config.placer_config.object_function = [width, pile_box, pile_empty](const libnest2d::Item& item) {
    const auto box = item.boundingBox();
    const auto full = *pile_empty ? box : libnest2d::shapelike::boundingBox(*pile_box, box);
    const double over = std::max(0.0, static_cast<double>(full.width()) - width);
    return static_cast<double>(full.height()) / width + 0.1 * static_cast<double>(box.center().Y) / width +
           (over > 0 ? 10 + over / width : 0);
  };
  const libnest2d::Box bin({0, 0}, {static_cast<ClipperLib::cInt>(std::llround(r.width * NEST_SCALE)),
                                    static_cast<ClipperLib::cInt>(std::llround(r.height * NEST_SCALE))});
  const auto t0 = std::chrono::steady_clock::now();
  libnest2d::nest(pile, bin, static_cast<libnest2d::Coord>(std::llround(r.gap * NEST_SCALE)), config);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  int placed = 0;
  double usedHeight = 0, parkX = r.width + r.gap + 1;
  for (size_t i = 0; i < items.size(); ++i) {
    sm::sheet::PartTransform t = layout.part(items[i].part)->transform;
    if (pile[i].binId() == 0) {
      t = transformOf(items[i].polys, t, pile[i]);
      layout.apply(items[i].part, t);
      ++placed;
      usedHeight = std::max(usedHeight, pile[i].boundingBox().maxCorner().Y / NEST_SCALE);
    } else {
      // Beside the sheet, one after another, where the checks leave it out.
      t.angle = 0;
      const auto box = sm::geometry::gridBox(placePolys(items[i].polys, t));
      t.dx += parkX - box.minX / NEST_SCALE;
      t.dy -= box.minY / NEST_SCALE;
      parkX += (box.maxX - box.minX) / NEST_SCALE + r.gap + 1;
      layout.apply(items[i].part, t);
    }
  }
  std::cout << serializeProject(layout);
  std::cerr << "{\"placed\":" << placed << ",\"parts\":" << items.size() << ",\"usedHeight\":" << usedHeight
            << ",\"ms\":" << ms << ",\"threads\":" << omp_get_max_threads() << "}\n";
  return 0;
}
