// Millimetre tolerances of the manufacturing geometry, one per question a
// comparison asks, so that two checks of the same question cannot disagree.
// Tolerances that belong to one rule (a chord height, a common edge, a kerf)
// stay named beside that rule.
#pragma once

namespace sm::sheet {

// Two points this close are one point, and two lengths this close are equal:
// path ends meet (cutting paths, trial runs, cleaned machine paths), a
// contour closes, a gap is already shut, an arc's centre and radii match.
inline constexpr double COINCIDENT_MM = 1e-6;
// A segment or an overlap this short has no direction and is left out
// (common edges and their joins).
inline constexpr double NEGLIGIBLE_LENGTH_MM = 1e-6;
// A part this far past a sheet or strip edge still fits: the rounding of a
// placement, not an overlap (copies stacked up a sheet, whole-set strips).
inline constexpr double FIT_SLACK_MM = 1e-6;
// Two thicknesses this close are the same sheet (a drawing against a set or
// against the machine).
inline constexpr double SAME_THICKNESS_MM = 1e-6;
// Below this a difference is rounding: two distances tie when paths are
// ordered (the next key decides), a trial run's move this short is no move.
inline constexpr double ROUNDING_MM = 1e-9;

}  // namespace sm::sheet
