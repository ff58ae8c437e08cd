/*
 * Keeps two ways of walking the list: unshuffled, the position is here_ alone; shuffled, it is
 * position_ within history_, with round_ marking what may no longer be drawn. Peeking finds the
 * next entry and moving commits to it, and MoveNext goes through PeekNext so that both name the
 * same one. Failed entries stay in the list and are passed over at each lookup.
 */
#include "sequencer/play_order.h"

#include <chrono>

namespace songvane::sequencer {

PlayOrder::PlayOrder(uint32_t seed)
    : random_(seed != 0 ? seed
                        : static_cast<uint32_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count())) {}

void PlayOrder::Reset(int32_t count, int32_t current) {
  count_ = count;
  failed_.assign(static_cast<size_t>(count), false);
  round_.assign(static_cast<size_t>(count), false);
  here_ = current;
  history_.clear();
  if (current >= 0) {
    history_.push_back(current);
    round_[static_cast<size_t>(current)] = true;
  }
  // 0 with a current entry and -1 without, so position_ + 1 is the history slot that follows in
  // both cases.
  position_ = static_cast<int32_t>(history_.size()) - 1;
  pick_ = -1;
}

void PlayOrder::Grow(int32_t count) {
  count_ = count;
  failed_.resize(static_cast<size_t>(count), false);
  round_.resize(static_cast<size_t>(count), false);
  pick_ = -1;  // the new entries are candidates too
}

void PlayOrder::SetShuffle(bool on, int32_t current) {
  if (on == shuffle_) return;
  shuffle_ = on;
  const int32_t count = count_;
  std::vector<bool> failed = failed_;
  // Reset clears the failure marks, so they are saved before it and put back after it.
  Reset(count, current);
  failed_ = failed;
}

void PlayOrder::MarkFailed(int32_t index) {
  failed_[static_cast<size_t>(index)] = true;
  if (pick_ == index) pick_ = -1;
}

int32_t PlayOrder::NextInList() const {
  for (int32_t i = here_ + 1; i < count_; ++i)
    if (!Failed(i)) return i;
  if (!repeatAll_) return -1;
  // Round again from the top; with one entry left that is the current one again.
  for (int32_t i = 0; i <= here_ && i < count_; ++i)
    if (!Failed(i)) return i;
  return -1;
}

// Unlike NextInList, the wrap stops short of here_, so a single entry has no previous one even
// with repeat all. From here_ -1 it gives the last playable entry.
int32_t PlayOrder::PreviousInList() const {
  for (int32_t i = here_ - 1; i >= 0; --i)
    if (!Failed(i)) return i;
  if (!repeatAll_) return -1;
  for (int32_t i = count_ - 1; i > here_; --i)
    if (!Failed(i)) return i;
  return -1;
}

std::vector<int32_t> PlayOrder::Candidates(bool newRound) const {
  const int32_t current = position_ >= 0 ? history_[static_cast<size_t>(position_)] : -1;
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count_; ++i) {
    if (Failed(i)) continue;
    // A new round ignores round_, which still holds the old round's marks until MoveNext clears
    // them.
    if (newRound ? i != current : !round_[static_cast<size_t>(i)]) out.push_back(i);
  }
  // A new round of a list with one playable entry plays that one again.
  if (newRound && out.empty() && current >= 0 && !Failed(current)) out.push_back(current);
  return out;
}

int32_t PlayOrder::PeekNext() {
  if (!shuffle_) return NextInList();
  // Forward through what was played (after Previous), past entries failed since.
  while (position_ + 1 < static_cast<int32_t>(history_.size())) {
    const int32_t index = history_[static_cast<size_t>(position_ + 1)];
    if (!Failed(index)) return index;
    // Only slots after position_ are erased, so position_ stays valid.
    history_.erase(history_.begin() + position_ + 1);
  }
  if (pick_ >= 0) return pick_;
  std::vector<int32_t> candidates = Candidates(false);
  pickStartsRound_ = candidates.empty();
  if (pickStartsRound_) {
    if (!repeatAll_) return -1;
    candidates = Candidates(true);
    if (candidates.empty()) return -1;
  }
  // Both bounds are inclusive, and an empty list would wrap size() - 1 round; the returns above
  // rule that out.
  std::uniform_int_distribution<size_t> draw(0, candidates.size() - 1);
  pick_ = candidates[draw(random_)];
  return pick_;
}

void PlayOrder::MoveNext() {
  const int32_t next = PeekNext();
  if (next < 0) return;
  if (!shuffle_) {
    here_ = next;
    return;
  }
  if (position_ + 1 < static_cast<int32_t>(history_.size())) {
    ++position_;
    return;
  }
  // Cleared before the new entry is marked, or its mark would be lost. With 0, 1 and 2 all played
  // and 0 drawn, only 0 is marked and 1 and 2 remain for this round.
  if (pickStartsRound_) round_.assign(static_cast<size_t>(count_), false);
  history_.push_back(next);
  ++position_;
  round_[static_cast<size_t>(next)] = true;
  pick_ = -1;
}

int32_t PlayOrder::HistoryBack() const {
  for (int32_t p = position_ - 1; p >= 0; --p)
    if (!Failed(history_[static_cast<size_t>(p)])) return p;
  return -1;
}

int32_t PlayOrder::PeekPrevious() const {
  if (!shuffle_) return PreviousInList();
  const int32_t p = HistoryBack();
  return p < 0 ? -1 : history_[static_cast<size_t>(p)];
}

void PlayOrder::MoveBack() {
  if (!shuffle_) {
    const int32_t previous = PreviousInList();
    if (previous >= 0) here_ = previous;
    return;
  }
  const int32_t p = HistoryBack();
  // The history ahead is kept, so PeekNext can replay it.
  if (p >= 0) position_ = p;
}

void PlayOrder::JumpTo(int32_t index) {
  here_ = index;
  if (!shuffle_) return;
  // Drops what lay ahead: history 4, 1, 3 at position 0 becomes 4, 2 after a jump to 2. Entries 1
  // and 3 keep their round marks.
  history_.resize(static_cast<size_t>(position_ + 1));
  history_.push_back(index);
  ++position_;
  round_[static_cast<size_t>(index)] = true;
  pick_ = -1;
}

// Follows the steps of PeekNext without drawing or erasing, which keeps it const.
bool PlayOrder::HasNext() const {
  if (!shuffle_) return NextInList() >= 0;
  for (size_t p = static_cast<size_t>(position_ + 1); p < history_.size(); ++p)
    if (!Failed(history_[p])) return true;
  if (pick_ >= 0 || !Candidates(false).empty()) return true;
  return repeatAll_ && !Candidates(true).empty();
}

}  // namespace songvane::sequencer
