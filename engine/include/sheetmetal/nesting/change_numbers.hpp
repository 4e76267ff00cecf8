// A session's change with its new geometry as numbers: a worker's change
// that brings a part of tens of megabytes is read by the page's engine
// without parsing a number's text. The head is the change text (see
// changeText) whose parts with geometry carry "geometry": the number of
// their entity list among `numbers`, beside "names", the entity types and
// layers the lists name by index. Restored, it equals the change text
// restored: numbers come back as JSON would bring them (a non-finite one
// absent, minus zero as zero).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheetmetal/nesting/nesting_session.hpp"

namespace sm::nesting {

struct ChangeNumbers {
  std::string head;
  std::vector<double> numbers;
};

ChangeNumbers changeNumbers(const NestingLayout& layout, const SessionFlags& flags, const UndoStep& before);

// `numbers` holds `count` doubles in the machine's byte order, not
// necessarily aligned. Anything that does not add up is refused as
// SNAPSHOT_INVALID and changes nothing.
void restoreChangeNumbers(NestingLayout& layout, SessionFlags& flags, std::string_view head,
                          const unsigned char* numbers, size_t count);

// The same change read a piece at a time, so that no one call takes long:
// stageChange takes its first bytes (the head's `headBytes` of text, then
// numbers) of `total` and checks the head, addStaged the bytes that follow;
// readStaged, once all are there, reads entities until about `numbers` more
// numbers are read. Each answers how many numbers are left to read (0: all
// read, more than 0 while bytes are missing); restoreStaged restores it once
// all are read. Each refuses what does not add up as SNAPSHOT_INVALID; the
// layout changes only in restoreStaged.
struct StagedChange;
std::shared_ptr<StagedChange> stageChange(std::string_view first, size_t headBytes, size_t total);
size_t addStaged(StagedChange& staged, std::string_view more);
size_t readStaged(StagedChange& staged, size_t numbers);
size_t stagedLeft(const StagedChange& staged);
void restoreStaged(NestingLayout& layout, SessionFlags& flags, StagedChange& staged);

}  // namespace sm::nesting
