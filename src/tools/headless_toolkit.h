// The window services without any windows: for tests and programs that have none.
// Threading: user-interface thread only, like every Toolkit.
#pragma once

#include <string>
#include <vector>

#include "songvane/toolkit.h"

namespace songvane::tools {

// Remembers the pointer and the last foreground request. Repainting needs an active
// window: without one (the default) it throws, as a toolkit with no window of ours
// open does.
class HeadlessToolkit : public Toolkit {
 public:
  void SetBusyPointer(bool busy) override { busy_ = busy; }
  void RepaintActiveWindow() override;
  void BringToFront(int32_t windowHandle) override { foreground_.push_back(windowHandle); }

  bool BusyPointer() const noexcept { return busy_; }
  void SetHasActiveWindow(bool has) noexcept { hasActiveWindow_ = has; }
  int Repaints() const noexcept { return repaints_; }
  // Every handle asked to come to the front, oldest first.
  const std::vector<int32_t>& ForegroundRequests() const noexcept { return foreground_; }

 private:
  bool busy_ = false;
  bool hasActiveWindow_ = false;
  int repaints_ = 0;
  std::vector<int32_t> foreground_;
};

// A control's font where only the given faces are installed (default "DejaVu Sans").
// A face is matched without regard to letter case and reads back as installed; any
// other face is replaced by the first installed one.
class HeadlessFontControl : public FontControl {
 public:
  explicit HeadlessFontControl(std::vector<std::string> installed = {"DejaVu Sans"});
  std::string FontName() const override { return face_; }
  void SetFontName(const std::string& face) override;

 private:
  std::vector<std::string> installed_;
  std::string face_;
};

}  // namespace songvane::tools
