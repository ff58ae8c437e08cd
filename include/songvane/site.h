// What a container gives the control it hosts: the property bag, the property-changed
// notice, the ambient user mode, whether it ignores the control's events right now,
// timers and the message pump on the user-interface thread, and the control's size.
//
// Threading: every call on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "songvane/export.h"

namespace songvane {

class Toolkit;
class WindowFactory;

// The container's saved values for one control. Values are 32-bit integers; the
// control's options are automation booleans (true -1, false 0, non-zero reads true).
// Both calls may throw songvane::Error (a bag that cannot be read or written).
class SONGVANE_API PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  virtual int32_t ReadProperty(const std::string& name, int32_t defaultValue) = 0;
  // A bag may leave out a value equal to its default.
  virtual void WriteProperty(const std::string& name, int32_t value, int32_t defaultValue) = 0;
};

// A timer on the user-interface thread. It ticks every Interval() ms while enabled
// and the interval is above 0. The tick callback runs on the user-interface thread.
class SONGVANE_API Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(int32_t ms) = 0;
  virtual int32_t Interval() const = 0;
};

class SONGVANE_API Site {
 public:
  virtual ~Site() = default;

  // A new timer, disabled, interval 0. The callback must not outlive the timer's owner.
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) = 0;

  // Tells the container that the persisted property with that key changed.
  virtual void PropertyChanged(const std::string& name) = 0;

  // Ambient user mode: true when the host runs, false while it is being designed.
  virtual bool UserMode() const = 0;

  // True while the container ignores the control's events (it does so while it
  // restores the control's saved options).
  virtual bool EventsFrozen() const = 0;

  // Handles the window messages that are waiting: due timers tick, queued events of
  // companions are delivered. Returns when nothing more is waiting.
  virtual void DoEvents() = 0;

  // The control's size in twips (15 twips = 1 pixel at 96 dpi).
  virtual void SetSizeTwips(int32_t width, int32_t height) = 0;
  virtual int32_t WidthTwips() const = 0;
  virtual int32_t HeightTwips() const = 0;

  // The windows (copy, move, rename) and the toolkit (busy pointer, foreground window)
  // of the controls on this site, so that two sites can use different ones. nullptr,
  // the default: the process's own, CurrentWindowFactory() and CurrentToolkit().
  virtual std::shared_ptr<WindowFactory> Windows() const { return nullptr; }
  virtual std::shared_ptr<Toolkit> WindowToolkit() const { return nullptr; }
};

}  // namespace songvane
