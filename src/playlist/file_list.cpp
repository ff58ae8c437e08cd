#include "songvane/file_list.h"

#include <chrono>
#include <cmath>
#include <random>

#include "songvane/error.h"

namespace songvane {

namespace {

// A fresh generator seeded from the clock on every draw; two draws within one tick of
// the clock may give the same value.
float ClockSeededDraw() {
  const auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
  // 24 random bits make every float in [0, 1) reachable and 1 itself impossible.
  return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

FileList::FileList() : random_(ClockSeededDraw) {}

int32_t FileList::Count() const noexcept { return static_cast<int32_t>(entries_.size()); }

std::string FileList::Item(int32_t index) const {
  if (index < 1 || index > Count()) throw OutOfRangeError("FileList");
  return entries_[static_cast<std::size_t>(index - 1)];
}

void FileList::Clear() {
  // Last first; a list of any length can be cleared, so choosing files never fails
  // because of an earlier long list.
  while (!entries_.empty()) entries_.pop_back();
  currentIndex_ = 0;
}

void FileList::Remove(int32_t index) {
  if (index < 1 || index > Count()) throw OutOfRangeError("FileList");
  entries_.erase(entries_.begin() + (index - 1));
  if (index <= currentIndex_) --currentIndex_;
}

int32_t FileList::GetNext() {
  ++currentIndex_;
  if (currentIndex_ > Count()) {
    currentIndex_ = Count();
    return 0;
  }
  return currentIndex_;
}

int32_t FileList::GetPrevious() {
  --currentIndex_;
  if (currentIndex_ < 1) {
    currentIndex_ = 1;
    return 0;
  }
  return currentIndex_;
}

int32_t FileList::GetFirst() const noexcept { return Count() > 0 ? 1 : 0; }

int32_t FileList::GetLast() const noexcept { return Count() > 0 ? Count() : 0; }

int32_t FileList::GetRandom() {
  if (Count() <= 0) return 0;
  return RandomBetween(1, Count());
}

void FileList::AddFile(const std::string& path) { entries_.push_back(path); }

int32_t FileList::RandomBetween(int32_t low, int32_t high) {
  int32_t span = 0;
  if (__builtin_sub_overflow(high, low, &span)) throw OverflowError("RandomBetween");
  const float r = random_();
  const double value = static_cast<double>(r) * static_cast<double>(span) + low;
  // The default rounding mode rounds halves to the even neighbour.
  return static_cast<int32_t>(std::nearbyint(value));
}

void FileList::SetRandomSource(RandomSource source) {
  random_ = source ? std::move(source) : RandomSource(ClockSeededDraw);
}

}  // namespace songvane
