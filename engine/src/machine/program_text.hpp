// Shared pieces of the device-program writers.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/machine/corners.hpp"
#include "sheetmetal/machine/postprocessors.hpp"

namespace sm::machine {

inline constexpr const char* NO_CUT_LAYER = "没有选中可切割的图层";
inline constexpr const char* BAD_COORDINATE = "切割坐标无效";
inline constexpr const char* DUPLICATE_EDGE = "设备坐标取整后出现重复切割边，请调整零件间距或共边设置";

// Paths the writers cut: layer "CUT" with at least one segment.
bool writtenPath(const sheet::CutPath& p);

// Lines joined with CR LF, the last one ended too.
std::string crlfText(const std::vector<std::string>& lines);

// The relative 0.1 mm program of the "cam-std" dialect.
std::string camStdProgram(const std::vector<sheet::CutPath>& paths, const Json& config, double feed);

}  // namespace sm::machine
