// Where the mixer cuts its chunks so that a row change is seen close to the frame the
// row starts on.
//
// The mixer takes one snapshot of the song's position before each chunk it renders.
// libopenmpt reports the row of the last frame rendered, so a snapshot taken at frame p
// that shows a new row says the row started in [previous snapshot, p - 1]: a row is
// reported at most one chunk late. Long chunks keep libopenmpt's per-call cost down;
// short ones around the frame the next row is due keep the report close to its audio.
//
// A row's start is never known as a point, only as that interval, and the predictor
// keeps the intervals, not the detection points. The length of a row follows from the
// start interval of an anchor row and that of the row seen last, divided by the rows
// between them (rows of one speed and tempo last alike), so it narrows with every row.
// The next row is then due in an interval, which the short chunks cover. Where nothing
// has been measured (a play just started, a new speed or tempo, a row that came
// outside its interval), the speed and tempo give a first guess with a wide margin.
//
// Threading: none of its own; the play's lock guards it. No allocation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "playback/play_status_board.h"

namespace songvane::playback {

class RowPredictor {
 public:
  // What sets the length of a row.
  struct Timing {
    int32_t speed = 0;  // ticks per row
    int32_t tempo = 0;  // beats per minute
    double factor = 1.0;
    bool operator==(const Timing& o) const {
      return speed == o.speed && tempo == o.tempo && factor == o.factor;
    }
    bool operator!=(const Timing& o) const { return !(*this == o); }
  };

  // The row that plays starts at `frame` (a play started, or moved to a row's start).
  void RowStartsAt(int64_t frame) {
    seenRow_ = false;
    anchorKnown_ = lengthKnown_ = dueKnown_ = mixed_ = false;
    timing_ = Timing{};
    startLo_ = startHi_ = frame;
  }

  // Before the chunk that starts at `frame` (frames rendered so far), with `here` the
  // position of the frame before it and `timing` the speed and tempo libopenmpt is at.
  // Returns how many frames the chunk may hold: `coarse` far from the next row's
  // start, `fine` around it.
  int32_t NextChunk(const PlayPoint& here, int64_t frame, int32_t rate, int32_t coarse,
                    int32_t fine, const Timing& timing) {
    if (!seenRow_) {
      // The first frame of the row that starts the play sets its speed (and the
      // tempo of its later ticks): measure from the next snapshot.
      if (frame <= startLo_) {
        timing_ = timing;
        return fine;
      }
      seenRow_ = true;
      last_ = here;
      const bool retimed = Retimed(timing);
      NewTiming(timing, rate, fine);
      StartsAnAnchor(!retimed, startLo_, startHi_);
    } else if (here.row != last_.row || here.order != last_.order || here.loops != last_.loops) {
      RowChanged(here, frame, rate, fine, timing);
    } else if (timing != timing_) {
      // A tempo set on a row counts from its second tick (and a tempo factor from
      // when it is set): this row lasts neither the old length nor the new one.
      NewTiming(timing, rate, fine);
      StartsAnAnchor(false, 0, 0);
    }
    snapshotFrame_ = frame;
    if (!dueKnown_) return coarse;
    const int64_t guard = fine;
    if (frame < dueLo_ - guard) {
      return static_cast<int32_t>(std::min<int64_t>(coarse, dueLo_ - guard - frame));
    }
    if (frame <= dueHi_ + guard) return fine;
    return coarse;  // the row runs longer than due: seen at the next coarse snapshot
  }

 private:
  // How many rows the song moved on from `last_` to `here`: more than one only when
  // several rows fit in one chunk.
  int64_t RowsMoved(const PlayPoint& here) const {
    if (here.order == last_.order && here.loops == last_.loops && here.row > last_.row)
      return here.row - last_.row;
    return 1;
  }

  void RowChanged(const PlayPoint& here, int64_t frame, int32_t rate, int32_t fine,
                  const Timing& timing) {
    // The new row's first frame lies in the chunk just rendered.
    const int64_t lo = snapshotFrame_, hi = frame - 1;
    const int64_t rows = RowsMoved(here);
    const bool onTime = dueKnown_ && hi >= dueLo_ && lo <= dueHi_;
    last_ = here;
    const int64_t previousLo = startLo_, previousHi = startHi_;
    startLo_ = lo;
    startHi_ = hi;
    const bool previousMixed = mixed_;
    if (timing != timing_) {
      // Nothing measured at this timing before this row.
      const bool retimed = Retimed(timing);
      NewTiming(timing, rate, fine);
      StartsAnAnchor(!retimed, lo, hi);
      return;
    }
    if (!anchorKnown_ || (lengthKnown_ && !onTime)) {
      // No row since the last anchor is like this one (the row before lasted a length
      // of its own), or this one came outside its interval at the same timing (a
      // pattern delay, a tempo slide): measure afresh, from the row before when it
      // lasted as rows at this timing do, else from this one.
      if (previousMixed) {
        StartsAnAnchor(true, lo, hi);
        lengthKnown_ = false;
        tempoBefore_ = timing_.tempo;
        Guess(rate, fine);
        return;
      }
      StartsAnAnchor(true, previousLo, previousHi);
    }
    // Every row since the anchor lasted alike: their mean length lies between the
    // earliest and the latest the two intervals allow.
    anchorRows_ += rows;
    const auto n = static_cast<double>(anchorRows_);
    lengthLo_ = static_cast<double>(lo - anchorHi_) / n;
    lengthHi_ = static_cast<double>(hi - anchorLo_) / n;
    lengthKnown_ = lengthHi_ > 0;
    if (!lengthKnown_) {
      Guess(rate, fine);
      return;
    }
    // A row of a fractional number of frames may start a frame early or late.
    dueLo_ = lo + static_cast<int64_t>(std::floor(lengthLo_)) - 1;
    dueHi_ = hi + static_cast<int64_t>(std::ceil(lengthHi_)) + 1;
    dueKnown_ = true;
  }

  // Whether a row at `timing` may time its first tick otherwise than its others.
  bool Retimed(const Timing& timing) const {
    return timing.tempo != timing_.tempo || timing.factor != timing_.factor;
  }

  // Whether the current row (which starts in [lo, hi]) lasts as the rows after it at
  // its timing will: then it is the anchor they are measured from.
  void StartsAnAnchor(bool alike, int64_t lo, int64_t hi) {
    mixed_ = !alike;
    anchorKnown_ = alike;
    anchorLo_ = lo;
    anchorHi_ = hi;
    anchorRows_ = 0;
  }

  void NewTiming(const Timing& timing, int32_t rate, int32_t fine) {
    tempoBefore_ = timing_.tempo;
    timing_ = timing;
    lengthKnown_ = false;
    Guess(rate, fine);
  }

  // No length measured at this timing: the classic tick (2.5 s / tempo) times the
  // speed, with a wide margin; a song that counts time otherwise is measured instead.
  // libopenmpt times a row's first tick at the tempo in force before the row (a tempo
  // set on the row counts from its second tick), so that length is allowed for too.
  void Guess(int32_t rate, int32_t fine) {
    dueKnown_ = false;
    if (timing_.speed <= 0 || timing_.tempo <= 0 || timing_.factor <= 0) return;
    const double tick = 2.5 * rate / timing_.factor;
    const double even = timing_.speed * tick / timing_.tempo;
    const double firstBefore =
        tempoBefore_ > 0 ? tick / tempoBefore_ + (timing_.speed - 1) * tick / timing_.tempo : even;
    const double margin = 0.02 * even + timing_.speed + fine;
    dueLo_ = startLo_ + static_cast<int64_t>(std::floor(std::min(even, firstBefore) - margin));
    dueHi_ = startHi_ + static_cast<int64_t>(std::ceil(std::max(even, firstBefore) + margin));
    dueKnown_ = true;
  }

  // The row seen at the last snapshot and where that snapshot was.
  bool seenRow_ = false;
  PlayPoint last_;
  int64_t snapshotFrame_ = 0;
  Timing timing_;            // of the row that plays
  int32_t tempoBefore_ = 0;  // the tempo before it, which may time its first tick
  // The interval the current row started in.
  int64_t startLo_ = 0, startHi_ = 0;
  // A row of known start interval, and the rows played since, all at timing_.
  bool anchorKnown_ = false;
  bool mixed_ = false;  // the current row lasts a length of its own (a new tempo)
  int64_t anchorLo_ = 0, anchorHi_ = 0, anchorRows_ = 0;
  // A row's length in frames lies in [lengthLo_, lengthHi_].
  bool lengthKnown_ = false;
  double lengthLo_ = 0, lengthHi_ = 0;
  // The next row starts in [dueLo_, dueHi_].
  bool dueKnown_ = false;
  int64_t dueLo_ = 0, dueHi_ = 0;
};

}  // namespace songvane::playback
