// The play list: the paths chosen in the load dialog, in order, 1-based, with a
// cursor (CurrentIndex, 0 = before the first) that the host moves. Index 0 from any
// of the Get* calls means "no such entry".
//
// Threading: the user-interface thread of the Player that owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {

class SONGVANE_API FileList {
 public:
  // A draw of r in [0, 1) in single precision. The default reseeds a generator from
  // the clock on every call; tests inject their own.
  using RandomSource = std::function<float()>;

  FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  int32_t Count() const noexcept;
  // Throws Error 9 (out of range) outside [1, Count]; the cursor does not move.
  std::string Item(int32_t index) const;
  void Clear();
  // Throws Error 9 outside [1, Count]; nothing changes then.
  void Remove(int32_t index);
  int32_t GetNext();
  int32_t GetPrevious();
  int32_t GetFirst() const noexcept;
  int32_t GetLast() const noexcept;
  int32_t GetRandom();

  // System side.
  void AddFile(const std::string& path);
  int32_t CurrentIndex() const noexcept { return currentIndex_; }

  // round-half-even of r * (high - low) + low, with a fresh draw from the source.
  int32_t RandomBetween(int32_t low, int32_t high);
  void SetRandomSource(RandomSource source);

 private:
  std::vector<std::string> entries_;
  int32_t currentIndex_ = 0;
  RandomSource random_;
};

}  // namespace songvane
