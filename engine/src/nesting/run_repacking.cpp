// A finished run as the ragged end's search sees it.
#include "placer.hpp"

namespace sm::nesting::placer {

namespace {

// The finished run as the ragged end's search sees it: a try copies the
// run without the parts taken out and places them again as a pass would,
// searching from the bottom, so they may also fill room left lower down.
// The cell grid follows the kept run: a try empties the parts it takes out
// and fills them again after, as refilling it whole costs more than a try.
class RunRepacking final : public Repacking {
 public:
  RunRepacking(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
               int pass)
      : run_(run), s_(s), layout_(layout), memo_(memo), control_(control), pass_(pass) {
    memo_.forgetEntries();
    memo_.syncGrid(run_.entries);
  }

  std::vector<GridBox> boxes() const override { return boxesOf(run_); }

  std::optional<std::vector<GridBox>> repack(const std::vector<Again>& again, AngleChoice choice,
                                             ClipperLib::cInt limit) override {
    tried_.reset();
    out_.assign(run_.entries.size(), false);
    for (const Again& a : again) out_[a.part] = true;
    Run t;
    t.unplaced = run_.unplaced;
    t.approx = run_.approx;
    for (size_t i = 0; i < run_.entries.size(); ++i)
      if (!out_[i]) t.entries.push_back(run_.entries[i]);
    kept_ = t.entries.size();
    memo_.forgetRegions();
    for (const Again& a : again) emptyCells(run_.entries[a.part]);
    memo_.grid.covered = kept_;
    const bool placed = placeAgain(t, again, choice, limit);
    // Back to the kept run's cells.
    for (size_t i = kept_; i < std::min(memo_.grid.covered, t.entries.size()); ++i) emptyCells(t.entries[i]);
    for (const Again& a : again) fillCells(run_.entries[a.part]);
    memo_.grid.covered = run_.entries.size();
    if (!placed) return std::nullopt;
    t.usedHeight = usedHeightOf(t.entries);
    tried_ = std::move(t);
    return boxesOf(*tried_);
  }

  void keep() override {
    for (size_t i = 0; i < run_.entries.size(); ++i)
      if (out_[i]) emptyCells(run_.entries[i]);
    for (size_t i = kept_; i < tried_->entries.size(); ++i) fillCells(tried_->entries[i]);
    run_ = std::move(*tried_);
    tried_.reset();
  }

  double work() const override { return memo_.work; }

  bool stopped() override { return !control_.placed(static_cast<int>(run_.entries.size()), pass_); }

 private:
  static std::vector<GridBox> boxesOf(const Run& run) {
    std::vector<GridBox> out;
    for (const Entry& e : run.entries) out.push_back(e.netBox);
    return out;
  }

  void emptyCells(const Entry& e) {
    if (s_.cell) memo_.grid.empty(e.coarseNet);
  }
  void fillCells(const Entry& e) {
    if (s_.cell) memo_.grid.fill(e.coarseNet);
  }

  // Each part of `again` at its best place by `choice`, with its top no higher than `limit`.
  bool placeAgain(Run& t, const std::vector<Again>& again, AngleChoice choice, int64_t limit) {
    for (const Again& a : again) {
      const std::vector<double> angles =
          a.angle < 0 ? s_.rotations
                      : std::vector<double>{s_.rotations[static_cast<size_t>(a.angle) % s_.rotations.size()]};
      std::optional<Entry> best =
          bestPlace(movingOf(run_.entries[a.part].item, layout_, memo_), angles, t, s_, memo_, choice);
      if (!best || best->netBox.maxY > limit) return false;
      t.entries.push_back(std::move(*best));
    }
    return true;
  }

  Run& run_;
  const Sheet& s_;
  const NestingLayout& layout_;
  PlacementMemo& memo_;
  Control& control_;
  int pass_;
  std::optional<Run> tried_;
  std::vector<bool> out_;  // of the last try: the kept run's entries it took out
  size_t kept_ = 0;        // entries of the last try that stayed where they were
};

}  // namespace

// The ragged end of `run` searched again with `budget` of work.
void repackRun(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
               int pass, double budget, uint64_t seed, int staleTries) {
  RunRepacking repacking(run, s, layout, memo, control, pass);
  repackRaggedEnd(repacking, budget, seed, staleTries);
}

}  // namespace sm::nesting::placer
