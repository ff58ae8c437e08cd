/*
 * Exposes the instrument list and its entries to automation hosts through two static tables, whose
 * rows pair a member's description with the handler that runs it. A host reaches an entry through
 * Item, which wraps it by way of FaceOf, and the faces_ map lets repeated requests share one
 * wrapper.
 */
#include "automation/instruments_dispatch.h"

namespace songvane::automation {

// Built on the first call and then shared by all objects of the class; the handlers capture
// nothing and get their object as d.
const InterfaceTable<InstrumentsDispatch>& InstrumentsDispatch::Table() {
  using T = InterfaceTable<InstrumentsDispatch>;
  static const T table = [] {
    TypeDescription t;
    t.name = "Instruments";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kInstruments;
    t.flags = kNonExtensible | kOleAutomation;
    const ParamInfo index = ParamInfo::ByRef("Index", TypeRef::Int32());
    return T(t,
             {
                 T::Method("Count", 0x60030003, {}, TypeRef::Int32(), "",
                           [](InstrumentsDispatch& d, Call& c) { c.Return(d.list_->Count()); }),
                 T::Method("Item", dispids::kValue, {index}, TypeRef::Interface("Instrument"), "",
                           [](InstrumentsDispatch& d, Call& c) {
                             c.Return(d.FaceOf(d.list_->Item(c.Int(0))));
                           }),
                 T::Get("AllAsText", 0x68030000, TypeRef::String(), "",
                        [](InstrumentsDispatch& d, Call& c) { c.Return(d.list_->AllAsText()); }),
             });
  }();
  return table;
}

const InterfaceTable<InstrumentDispatch>& InstrumentDispatch::Table() {
  using T = InterfaceTable<InstrumentDispatch>;
  static const T table = [] {
    TypeDescription t;
    t.name = "Instrument";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kInstrument;
    t.flags = kNonExtensible | kOleAutomation;
    return T(t, {
                    T::Get("Text", dispids::kValue, TypeRef::String(), "",
                           [](InstrumentDispatch& d, Call& c) { c.Return(d.instrument_->Text()); }),
                });
  }();
  return table;
}

const TypeDescription& InstrumentsType() { return InstrumentsDispatch::Table().Type(); }
const TypeDescription& InstrumentType() { return InstrumentDispatch::Table().Type(); }

// The base receives *this before instrument_ is set, so no handler may run until construction is
// complete.
InstrumentDispatch::InstrumentDispatch(std::shared_ptr<Instrument> instrument)
    : TableDispatch(Table(), *this), instrument_(std::move(instrument)) {}

InstrumentsDispatch::InstrumentsDispatch(std::shared_ptr<Instruments> list)
    : TableDispatch(Table(), *this), list_(std::move(list)) {}

// The map holds weak pointers, so it keeps no face alive. A live face owns its Instrument, so the
// address used as key cannot pass to another entry while that face exists, and the sweep below
// drops dead faces before the lookup.
std::shared_ptr<Dispatch> InstrumentsDispatch::FaceOf(const std::shared_ptr<Instrument>& entry) {
  // Forget faces the host let go of, so the map stays as small as what is held.
  for (auto it = faces_.begin(); it != faces_.end();)
    it = it->second.expired() ? faces_.erase(it) : std::next(it);
  // Indexing adds an empty weak pointer for an unknown entry; its lock gives null, and the slot is
  // filled below.
  if (auto held = faces_[entry.get()].lock()) return held;
  auto face = std::make_shared<InstrumentDispatch>(entry);
  faces_[entry.get()] = face;
  return face;
}

}  // namespace songvane::automation
