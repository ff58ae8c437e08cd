#include "songvane/instruments.h"

#include "songvane/error.h"

namespace songvane {

Instruments::~Instruments() { ClearInstruments(); }

int32_t Instruments::Count() const noexcept { return static_cast<int32_t>(items_.size()); }

std::shared_ptr<Instrument> Instruments::Item(int32_t index) const {
  if (index < 1 || index > Count()) throw OutOfRangeError("Instruments");
  return items_[static_cast<std::size_t>(index - 1)];
}

std::string Instruments::AllAsText() const {
  std::string text;
  for (const auto& item : items_) {
    text += item->Text();
    text += "\r\n";
  }
  // A single empty name leaves exactly CR LF, which stays.
  if (text.size() > 2) text.resize(text.size() - 2);
  return text;
}

void Instruments::AddInstrument(const std::string& name) {
  auto instrument = std::make_shared<Instrument>();
  instrument->SetText(name);
  items_.push_back(std::move(instrument));
}

void Instruments::ClearInstruments() {
  // Last first. Unlike ClearCollection there is no 16-bit limit: closing a module must
  // never fail because its engine reported a huge instrument count.
  while (!items_.empty()) items_.pop_back();
}

}  // namespace songvane
