// The instrument list of the loaded module: one Instrument per engine instrument, in
// the engine's order, positions 1 to Count. The Player fills and empties it; hosts
// only read it.
//
// Threading: the user-interface thread of the Player that owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {

class SONGVANE_API Instrument {
 public:
  // The instrument's name as the engine gave it, or "<INTERNAL ERROR>" when the engine
  // did not give it. Set once by the system, right after creation.
  const std::string& Text() const noexcept { return text_; }
  void SetText(const std::string& text) { text_ = text; }

 private:
  std::string text_;
};

class SONGVANE_API Instruments {
 public:
  Instruments() = default;
  ~Instruments();
  Instruments(const Instruments&) = delete;
  Instruments& operator=(const Instruments&) = delete;

  int32_t Count() const noexcept;
  // The entry at the 1-based position. Throws Error 9 (out of range) outside [1, Count].
  std::shared_ptr<Instrument> Item(int32_t index) const;
  // The names joined by CR LF, with no line break at the end (see the docs for the
  // one-empty-name case, which gives CR LF alone).
  std::string AllAsText() const;

  // System side: append a new entry with that name; remove every entry, last first.
  void AddInstrument(const std::string& name);
  void ClearInstruments();

 private:
  std::vector<std::shared_ptr<Instrument>> items_;
};

}  // namespace songvane
