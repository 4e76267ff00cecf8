/*
 * Writes the ear box model as one JSON object: the section's scalars, unit vectors and flags at
 * the top level, and the belt, sock and cap as nested objects keyed by field name. Points such as
 * W1 and the cap's corner points go through their own conversion; nothing is computed here, only
 * copied.
 */
#include "sheetmetal/kernel/lugbox_json.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const EarBoxModel& m) {
  const EarCap& c = m.cap;
  j = {{"r", m.r},
       {"yTop", m.yTop},
       {"ht", m.ht},
       {"wall", m.wall},
       {"ux", m.ux},
       {"uy", m.uy},
       {"nx", m.nx},
       {"ny", m.ny},
       {"tPipe", m.tPipe},
       {"arcR", m.arcR},
       {"W1", m.W1},
       {"wallHit", m.wallHit},
       {"capHit", m.capHit},
       {"belt",
        {{"w", m.belt.w},
         {"l", m.belt.l},
         {"wall", m.belt.wall},
         {"top", m.belt.top},
         {"box", m.belt.box},
         {"end", m.belt.end}}},
       {"sock",
        {{"l", m.sock.l},
         {"w", m.sock.w},
         {"tabL", m.sock.tabL},
         {"tabH", m.sock.tabH},
         {"off", m.sock.off},
         {"box", m.sock.box},
         {"wall", m.sock.wall}}},
       {"cap",
        {{"n", c.n},
         {"arcR", c.arcR},
         {"arcDeg", c.arcDeg},
         {"topW", c.topW},
         {"topY", c.topY},
         {"cutX", c.cutX},
         {"fold", c.fold},
         {"foldEnd", c.foldEnd},
         {"jogIn", c.jogIn},
         {"stepIn", c.stepIn},
         {"arcEnd", c.arcEnd},
         {"h", c.h},
         {"w", c.w},
         {"faceR", c.faceR},
         {"faceEnd", c.faceEnd},
         {"tuck", c.tuck}}}};
}

}  // namespace sm::kernel
