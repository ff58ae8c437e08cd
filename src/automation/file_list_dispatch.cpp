/*
 * Exposes a FileList to automation callers through a table that pairs each member's name, DISPID
 * and signature with a small handler. A handler receives the dispatch object and the call, reads
 * its arguments from the call, forwards to the shared list and returns the list's answer through
 * the call. The same table also supplies the type description.
 */
#include "automation/file_list_dispatch.h"

namespace songvane::automation {

const InterfaceTable<FileListDispatch>& FileListDispatch::Table() {
  using T = InterfaceTable<FileListDispatch>;
  using D = FileListDispatch;
  // Built on the first call and then shared by every FileListDispatch, so handlers must take their
  // object from d and keep no state of their own.
  static const T table = [] {
    TypeDescription t;
    t.name = "FileList";
    t.kind = TypeKind::kDualInterface;
    t.guid = ids::kFileList;
    t.flags = kNonExtensible | kOleAutomation;
    const ParamInfo index = ParamInfo::ByRef("Index", TypeRef::Int32());
    const auto int32 = TypeRef::Int32();
    const auto none = TypeRef::Void();
    return T(
        t, {
               T::Get("Count", 0x68030008, int32, "",
                      [](D& d, Call& c) { c.Return(d.list_->Count()); }),
               T::Get("Item", dispids::kValue, {index}, TypeRef::String(), "",
                      [](D& d, Call& c) { c.Return(d.list_->Item(c.Int(0))); }),
               T::Method("Clear", 0x6003000B, {}, none, "", [](D& d, Call&) { d.list_->Clear(); }),
               T::Method("Remove", 0x6003000C, {index}, none, "",
                         [](D& d, Call& c) { d.list_->Remove(c.Int(0)); }),
               T::Method("GetNext", 0x6003000D, {}, int32, "",
                         [](D& d, Call& c) { c.Return(d.list_->GetNext()); }),
               T::Method("GetPrevious", 0x6003000E, {}, int32, "",
                         [](D& d, Call& c) { c.Return(d.list_->GetPrevious()); }),
               T::Method("GetFirst", 0x6003000F, {}, int32, "",
                         [](D& d, Call& c) { c.Return(d.list_->GetFirst()); }),
               T::Method("GetLast", 0x60030010, {}, int32, "",
                         [](D& d, Call& c) { c.Return(d.list_->GetLast()); }),
               T::Method("GetRandom", 0x60030011, {}, int32, "",
                         [](D& d, Call& c) { c.Return(d.list_->GetRandom()); }),
           });
  }();
  return table;
}

const TypeDescription& FileListType() { return FileListDispatch::Table().Type(); }

// The base is constructed before list_, which works for Table() because it is static and needs no
// finished object. The handlers dereference list_ unchecked, so list must not be null.
FileListDispatch::FileListDispatch(std::shared_ptr<FileList> list)
    : TableDispatch(Table(), *this), list_(std::move(list)) {}

}  // namespace songvane::automation
