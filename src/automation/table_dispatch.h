// A dispatch object driven by one interface's table: names and DISPIDs come from the
// table, and each row carries the handler that does the member's work. The runtime checks
// the kind and the number of arguments, fills optional ones with their defaults,
// converts each argument to its declared type, calls the handler, writes by-reference
// arguments back into the caller's variables and turns a thrown songvane::Error into
// status::kException with its error info.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "songvane/automation.h"
#include "songvane/automation_types.h"

namespace songvane::automation {

// What a handler sees: the arguments, already of their declared types (an enum as a
// 32-bit integer), and the result to set. A handler may change a by-reference
// argument; the change reaches the caller's variable after the handler returns.
class Call {
 public:
  Call(std::vector<Variant>& args, Variant& result) : args_(args), result_(result) {}

  int32_t& Int(size_t index) { return ints_.at(index); }
  std::string& String(size_t index) { return strings_.at(index); }
  bool Bool(size_t index) const { return bools_.at(index) != 0; }
  int16_t& AutomationBool(size_t index) { return bools_.at(index); }
  void Return(Variant value) { result_ = std::move(value); }
  // The argument as converted before the call (for handlers that take any type).
  const Variant& Arg(size_t index) const { return args_.at(index); }

 private:
  friend class TableDispatch;
  std::vector<Variant>& args_;  // the converted arguments, one per parameter
  Variant& result_;
  // Storage the handler reads and writes, one slot per parameter of each type.
  std::vector<int32_t> ints_;
  std::vector<std::string> strings_;
  std::vector<int16_t> bools_;
};

// One member of an interface that `Target` (a dispatch object) implements: its row of
// the type library and the function that does its work on the object. A row cannot be
// made without its handler (the constructor requires one, and the helpers below refuse
// anything that is not a function of (Target&, Call&)), so every member the type library
// lists dispatches. Handlers capture nothing: what they need comes from the object.
template <class Target>
class Row {
 public:
  using Handler = void (*)(Target&, Call&);

  Row(MemberInfo info, Handler handler) : info_(std::move(info)), handler_(handler) {
    if (!handler_) throw std::logic_error("the row " + info_.name + " has no handler");
  }
  Row(MemberInfo info, std::nullptr_t) = delete;

  const MemberInfo& Info() const noexcept { return info_; }
  void Run(Target& target, Call& call) const { handler_(target, call); }

 private:
  MemberInfo info_;
  Handler handler_;
};

// An interface: its type library description (attributes from `header`, members from
// the rows, in slot order) and its rows. Made once per program, in a function-local
// static, and read from any thread afterwards.
template <class Target>
class InterfaceTable {
 public:
  using RowType = Row<Target>;

  InterfaceTable(TypeDescription header, std::vector<RowType> rows)
      : type_(std::move(header)), rows_(std::move(rows)) {
    type_.members.clear();
    for (const RowType& row : rows_) type_.members.push_back(row.Info());
  }

  const TypeDescription& Type() const noexcept { return type_; }
  const RowType& RowAt(size_t slot) const { return rows_.at(slot); }

  // The rows, by kind. `F` is a lambda without captures taking (Target&, Call&).
  template <class F>
  static RowType Method(std::string name, DispId id, std::vector<ParamInfo> params, TypeRef result,
                        std::string help, F handler) {
    return Make(MemberKind::kMethod, std::move(name), id, std::move(params), std::move(result),
                std::move(help), handler);
  }
  template <class F>
  static RowType Get(std::string name, DispId id, TypeRef result, std::string help, F handler) {
    return Make(MemberKind::kPropertyGet, std::move(name), id, {}, std::move(result),
                std::move(help), handler);
  }
  template <class F>  // a get with arguments (an indexed default member)
  static RowType Get(std::string name, DispId id, std::vector<ParamInfo> params, TypeRef result,
                     std::string help, F handler) {
    return Make(MemberKind::kPropertyGet, std::move(name), id, std::move(params), std::move(result),
                std::move(help), handler);
  }
  template <class F>
  static RowType Put(std::string name, DispId id, ParamInfo value, F handler) {
    return Make(MemberKind::kPropertyPut, std::move(name), id, {std::move(value)}, TypeRef::Void(),
                {}, handler);
  }

 private:
  template <class F>
  static RowType Make(MemberKind kind, std::string name, DispId id, std::vector<ParamInfo> params,
                      TypeRef result, std::string help, F handler) {
    static_assert(!std::is_same_v<F, std::nullptr_t>, "a row needs its handler");
    static_assert(std::is_convertible_v<F, typename RowType::Handler>,
                  "a row's handler takes (Target&, Call&) and captures nothing");
    return RowType(MemberInfo{std::move(name), kind, id, std::move(params), std::move(result),
                              std::move(help)},
                   handler);
  }

  TypeDescription type_;
  std::vector<RowType> rows_;
};

class TableDispatch : public Dispatch {
 public:
  Status QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) override;
  Status GetIdOfName(const std::string& name, DispId& id) const override;
  Status Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                ErrorInfo* error = nullptr, int32_t* argError = nullptr) override;
  std::string TypeName() const override { return type_.name; }

  const TypeDescription& Type() const noexcept { return type_; }

 protected:
  // Dispatches `table`'s members to `target` (the derived object itself, passed from
  // its constructor; the handlers run only once it is made). `table` must outlive the
  // object (the library's tables live for the whole program). `otherIds` are further
  // interface ids the object answers to (earlier ids).
  template <class Target>
  TableDispatch(const InterfaceTable<Target>& table, Target& target,
                std::vector<Guid> otherIds = {})
      : TableDispatch(
            table.Type(),
            [&table, &target](size_t slot, Call& call) { table.RowAt(slot).Run(target, call); },
            std::move(otherIds)) {}

  // Every member of `type` reaches `run` with its slot (a sink of an event interface).
  using SlotHandler = std::function<void(size_t slot, Call& call)>;
  TableDispatch(const TypeDescription& type, SlotHandler run, std::vector<Guid> otherIds = {});

 private:
  const TypeDescription& type_;
  std::vector<Guid> ids_;
  SlotHandler run_;
};

// A sink for the events of one event interface: every event reaches one callback
// with the event's row and its arguments (a by-reference argument written by the
// callback reaches the raiser's variable).
class CallbackSink : public TableDispatch {
 public:
  using Callback = std::function<void(const MemberInfo& event, Call& call)>;
  CallbackSink(const TypeDescription& events, Callback callback);
};

}  // namespace songvane::automation
