// The order a Sequencer walks its play list in: straight down the list, or shuffled so
// that every entry plays once before any plays again; wrapping round with repeat all;
// never landing on an entry that failed.
//
// A shuffled order keeps what was played (for Previous, and for Next after Previous)
// and draws the next entry only when asked; a drawn entry stays the next one until the
// order moves or changes, so what a Sequencer primed is what it then plays.
//
// Threading: one thread (the Sequencer's). Plain data, no failures.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace songvane::sequencer {

class PlayOrder {
 public:
  // seed 0 takes one from the clock.
  explicit PlayOrder(uint32_t seed);

  // A new list of `count` entries, none failed, standing on `current` (-1: before the
  // first); a shuffle starts a new round there.
  void Reset(int32_t count, int32_t current);
  // Entries appended (count grows); a shuffle takes them into its round.
  void Grow(int32_t count);
  // Turning the shuffle on starts a round at `current`; off goes on down the list from
  // there. Nothing changes when the shuffle already is as asked.
  void SetShuffle(bool on, int32_t current = -1);
  bool Shuffle() const { return shuffle_; }
  void SetRepeatAll(bool on) { repeatAll_ = on; }

  void MarkFailed(int32_t index);
  bool Failed(int32_t index) const { return failed_[static_cast<size_t>(index)]; }

  // The entry after the current one, -1 when there is none.
  int32_t PeekNext();
  // Moves to the entry PeekNext named (which must be >= 0).
  void MoveNext();
  // The entry before the current one, -1 when there is none.
  int32_t PeekPrevious() const;
  // Moves to the entry PeekPrevious named (which must be >= 0).
  void MoveBack();
  // Stands on `index` [0, count[ from now on.
  void JumpTo(int32_t index);

  bool HasNext() const;
  bool HasPrevious() const { return PeekPrevious() >= 0; }

 private:
  int32_t NextInList() const;
  int32_t PreviousInList() const;
  // Shuffled: the entries a new draw may pick (not failed, not yet in this round), or
  // with `newRound` those of a new round (all but the current one where others exist).
  std::vector<int32_t> Candidates(bool newRound) const;
  int32_t HistoryBack() const;  // the position in history_ PeekPrevious names, or -1

  int32_t count_ = 0;
  std::vector<bool> failed_;
  bool shuffle_ = false;
  bool repeatAll_ = false;
  // Down the list.
  int32_t here_ = -1;
  // Shuffled: what was played, in order, and where in it we stand; the entries played
  // in this round; the drawn next entry and whether it starts a new round.
  std::vector<int32_t> history_;
  int32_t position_ = -1;
  std::vector<bool> round_;
  int32_t pick_ = -1;
  bool pickStartsRound_ = false;
  std::mt19937 random_;
};

}  // namespace songvane::sequencer
