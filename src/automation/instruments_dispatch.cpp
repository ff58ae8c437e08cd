#include "automation/instruments_dispatch.h"

namespace songvane::automation {

const TypeDescription& InstrumentsType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "Instruments";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kInstruments;
    t.flags = kNonExtensible | kOleAutomation;
    const ParamInfo index = ParamInfo::ByRef("Index", TypeRef::Int32());
    t.members = {
        {"Count", MemberKind::kMethod, 0x60030003, {}, TypeRef::Int32(), ""},
        {"Item",
         MemberKind::kMethod,
         dispids::kValue,
         {index},
         TypeRef::Interface("Instrument"),
         ""},
        {"AllAsText", MemberKind::kPropertyGet, 0x68030000, {}, TypeRef::String(), ""},
    };
    return t;
  }();
  return type;
}

const TypeDescription& InstrumentType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "Instrument";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kInstrument;
    t.flags = kNonExtensible | kOleAutomation;
    t.members = {
        {"Text", MemberKind::kPropertyGet, dispids::kValue, {}, TypeRef::String(), ""},
    };
    return t;
  }();
  return type;
}

InstrumentDispatch::InstrumentDispatch(std::shared_ptr<Instrument> instrument)
    : TableDispatch(InstrumentType()), instrument_(std::move(instrument)) {
  Bind("Text", MemberKind::kPropertyGet, [this](Call& c) { c.Return(instrument_->Text()); });
  RequireEveryMemberBound();
}

InstrumentsDispatch::InstrumentsDispatch(std::shared_ptr<Instruments> list)
    : TableDispatch(InstrumentsType()), list_(std::move(list)) {
  Bind("Count", MemberKind::kMethod, [this](Call& c) { c.Return(list_->Count()); });
  Bind("Item", MemberKind::kMethod, [this](Call& c) { c.Return(FaceOf(list_->Item(c.Int(0)))); });
  Bind("AllAsText", MemberKind::kPropertyGet, [this](Call& c) { c.Return(list_->AllAsText()); });
  RequireEveryMemberBound();
}

std::shared_ptr<Dispatch> InstrumentsDispatch::FaceOf(const std::shared_ptr<Instrument>& entry) {
  // Forget faces the host let go of, so the map stays as small as what is held.
  for (auto it = faces_.begin(); it != faces_.end();)
    it = it->second.expired() ? faces_.erase(it) : std::next(it);
  if (auto held = faces_[entry.get()].lock()) return held;
  auto face = std::make_shared<InstrumentDispatch>(entry);
  faces_[entry.get()] = face;
  return face;
}

}  // namespace songvane::automation
