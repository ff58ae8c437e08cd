#include "automation/file_list_dispatch.h"

namespace songvane::automation {

const TypeDescription& FileListType() {
  static const TypeDescription type = [] {
    TypeDescription t;
    t.name = "FileList";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kFileList;
    t.flags = kNonExtensible | kOleAutomation;
    const ParamInfo index = ParamInfo::ByRef("Index", TypeRef::Int32());
    const auto get = MemberKind::kPropertyGet;
    const auto method = MemberKind::kMethod;
    t.members = {
        {"Count", get, 0x68030008, {}, TypeRef::Int32(), ""},
        {"Item", get, dispids::kValue, {index}, TypeRef::String(), ""},
        {"Clear", method, 0x6003000B, {}, TypeRef::Void(), ""},
        {"Remove", method, 0x6003000C, {index}, TypeRef::Void(), ""},
        {"GetNext", method, 0x6003000D, {}, TypeRef::Int32(), ""},
        {"GetPrevious", method, 0x6003000E, {}, TypeRef::Int32(), ""},
        {"GetFirst", method, 0x6003000F, {}, TypeRef::Int32(), ""},
        {"GetLast", method, 0x60030010, {}, TypeRef::Int32(), ""},
        {"GetRandom", method, 0x60030011, {}, TypeRef::Int32(), ""},
    };
    return t;
  }();
  return type;
}

FileListDispatch::FileListDispatch(std::shared_ptr<FileList> list)
    : TableDispatch(FileListType()), list_(std::move(list)) {
  const auto get = MemberKind::kPropertyGet;
  const auto method = MemberKind::kMethod;
  Bind("Count", get, [this](Call& c) { c.Return(list_->Count()); });
  Bind("Item", get, [this](Call& c) { c.Return(list_->Item(c.Int(0))); });
  Bind("Clear", method, [this](Call&) { list_->Clear(); });
  Bind("Remove", method, [this](Call& c) { list_->Remove(c.Int(0)); });
  Bind("GetNext", method, [this](Call& c) { c.Return(list_->GetNext()); });
  Bind("GetPrevious", method, [this](Call& c) { c.Return(list_->GetPrevious()); });
  Bind("GetFirst", method, [this](Call& c) { c.Return(list_->GetFirst()); });
  Bind("GetLast", method, [this](Call& c) { c.Return(list_->GetLast()); });
  Bind("GetRandom", method, [this](Call& c) { c.Return(list_->GetRandom()); });
  RequireEveryMemberBound();
}

}  // namespace songvane::automation
