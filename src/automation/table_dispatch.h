// A dispatch object driven by one interface's table: names and DISPIDs come from the
// table, and each member is bound to a handler that does the work. The runtime checks
// the kind and the number of arguments, fills optional ones with their defaults,
// converts each argument to its declared type, calls the handler, writes by-reference
// arguments back into the caller's variables and turns a thrown songvane::Error into
// status::kException with its error info.
#pragma once

#include <functional>
#include <string>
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

class TableDispatch : public Dispatch {
 public:
  using Handler = std::function<void(Call&)>;

  // `type` must outlive the object (the library's tables live for the whole program).
  // `otherIds` are further interface ids the object answers to (earlier ids).
  explicit TableDispatch(const TypeDescription& type, std::vector<Guid> otherIds = {});

  Status QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) override;
  Status GetIdOfName(const std::string& name, DispId& id) const override;
  Status Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                ErrorInfo* error = nullptr, int32_t* argError = nullptr) override;
  std::string TypeName() const override { return type_.name; }

  const TypeDescription& Type() const noexcept { return type_; }

 protected:
  // Binds the member of that name and kind. Throws std::logic_error when the table
  // has no such member (a programming error, caught by every test).
  void Bind(const std::string& name, MemberKind kind, Handler handler);
  // The last step of every constructor: throws std::logic_error naming each row of
  // the table that no handler was bound to, so that a member the type library lists
  // can never answer "member not found" (every test that makes the object fails).
  void RequireEveryMemberBound() const;

 private:
  const TypeDescription& type_;
  std::vector<Guid> ids_;
  std::vector<Handler> handlers_;  // one per member, in slot order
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
