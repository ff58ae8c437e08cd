// The automation faces of the instrument list and its entries, and their tables.
#pragma once

#include <map>
#include <memory>

#include "automation/table_dispatch.h"
#include "songvane/instruments.h"

namespace songvane::automation {

// The tables of the two interfaces, in slot order.
const TypeDescription& InstrumentsType();
const TypeDescription& InstrumentType();

// Instrument: Text (the default member).
class InstrumentDispatch : public TableDispatch {
 public:
  explicit InstrumentDispatch(std::shared_ptr<Instrument> instrument);
  const std::shared_ptr<Instrument>& Entry() const noexcept { return instrument_; }
  static const InterfaceTable<InstrumentDispatch>& Table();

 private:
  std::shared_ptr<Instrument> instrument_;
};

// Instruments: Count, Item (the default member), AllAsText. Item hands out one
// dispatch object per entry for as long as the host holds it.
class InstrumentsDispatch : public TableDispatch {
 public:
  explicit InstrumentsDispatch(std::shared_ptr<Instruments> list);
  const std::shared_ptr<Instruments>& List() const noexcept { return list_; }
  static const InterfaceTable<InstrumentsDispatch>& Table();

 private:
  std::shared_ptr<Dispatch> FaceOf(const std::shared_ptr<Instrument>& entry);

  std::shared_ptr<Instruments> list_;
  std::map<const Instrument*, std::weak_ptr<InstrumentDispatch>> faces_;
};

}  // namespace songvane::automation
