/*
 * Turns a type description into a working dispatch object: names and DISPIDs are looked up in its
 * member list, and the index of the member found, its slot, goes to one handler function. Invoke
 * checks and converts the arguments, lays them out in a Call, runs the handler and then copies
 * changed by-reference values back. Event sinks take the same path, with a callback in place of a
 * table's rows. The type description is held by reference and has to outlive the object.
 */
#include "automation/table_dispatch.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "songvane/error.h"

namespace songvane::automation {

namespace {

// Numbers for failures that are not songvane::Error, as automation hosts know them.
constexpr int32_t kOutOfMemory = 7;
constexpr int32_t kAutomationError = 440;

}  // namespace

TableDispatch::TableDispatch(const TypeDescription& type, SlotHandler run,
                             std::vector<Guid> otherIds)
    : type_(type), run_(std::move(run)) {
  if (!run_) throw std::logic_error(type.name + " has no handler");
  ids_.push_back(type.guid);
  for (const Guid& id : otherIds) ids_.push_back(id);
}

Status TableDispatch::QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) {
  for (const Guid& id : ids_) {
    if (id == iid) {
      out = weak_from_this().lock();
      return out ? status::kOk : status::kFail;  // an object not held by a shared_ptr
    }
  }
  return Dispatch::QueryInterface(iid, out);
}

Status TableDispatch::GetIdOfName(const std::string& name, DispId& id) const {
  for (const MemberInfo& member : type_.members) {
    if (SameName(member.name, name)) {
      id = member.dispid;
      return status::kOk;
    }
  }
  id = dispids::kUnknown;
  return status::kUnknownName;
}

Status TableDispatch::Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                             ErrorInfo* error, int32_t* argError) {
  size_t slot = type_.members.size();
  for (size_t i = 0; i < type_.members.size(); ++i) {
    const MemberInfo& m = type_.members[i];
    // A get and a put may share one DISPID, so the requested kind, a bit mask, decides as well;
    // the first member that fits both wins.
    if (m.dispid == id && (InvokeKindOf(m.kind) & kind) != 0) {
      slot = i;
      break;
    }
  }
  if (slot == type_.members.size()) return status::kMemberNotFound;
  const MemberInfo& member = type_.members[slot];
  const auto& params = member.params;

  // With three parameters of which the last is optional, two or three arguments pass here, and one
  // or four give kBadParamCount.
  if (args.size() > params.size()) return status::kBadParamCount;
  for (size_t i = args.size(); i < params.size(); ++i)
    if (!params[i].optional) return status::kBadParamCount;

  // Convert every argument to its declared type; a left-out optional one takes its
  // default.
  std::vector<Variant> converted(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const VarType want = VarTypeOf(params[i].type);
    // The count check looks at positions, not contents: an argument passed as Missing gets this
    // far and is caught here.
    const bool given = i < args.size() && !args[i].IsMissing();
    if (!given) {
      if (!params[i].optional) {
        if (argError) *argError = static_cast<int32_t>(i);
        return status::kParamNotOptional;
      }
      // An optional parameter without a stated default falls back to 0, which becomes False for a
      // boolean.
      Variant fallback = Variant(params[i].defaultValue.value_or(0));
      fallback.ChangeType(want, converted[i]);
      continue;
    }
    const Status s = args[i].ChangeType(want, converted[i]);
    if (s != status::kOk) {
      if (argError) *argError = static_cast<int32_t>(i);
      return s;
    }
  }

  Variant value;
  Call call(converted, value);
  // Each vector gets a slot for every parameter, so a handler uses the parameter's own index
  // whatever its type.
  call.ints_.assign(params.size(), 0);
  call.strings_.assign(params.size(), std::string());
  call.bools_.assign(params.size(), 0);
  for (size_t i = 0; i < params.size(); ++i) {
    switch (converted[i].Type()) {
      case VarType::kInt32:
        call.ints_[i] = converted[i].Int32();
        break;
      case VarType::kString:
        call.strings_[i] = converted[i].String();
        break;
      case VarType::kBool:
        call.bools_[i] = converted[i].AutomationBool();
        break;
      default:
        break;
    }
  }

  // Returning through here skips the write-back and the result below, so both stay as the caller
  // had them.
  auto fail = [&](int32_t number, const std::string& source, const std::string& description) {
    if (error) *error = ErrorInfo{number, source, description};
    return status::kException;
  };
  try {
    run_(slot, call);
  } catch (const Error& e) {
    return fail(e.Number(), e.Source(), e.Description());
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one.
    return fail(kOutOfMemory, type_.name, "Out of memory");
  } catch (const std::exception& e) {
    return fail(kAutomationError, type_.name, e.what());
  }

  // By-reference arguments: what the handler left in its copy reaches the caller.
  for (size_t i = 0; i < args.size(); ++i) {
    if (!params[i].byRef || !args[i].IsByRef()) continue;
    Variant now;
    switch (converted[i].Type()) {
      case VarType::kInt32:
        now = Variant(call.ints_[i]);
        break;
      case VarType::kString:
        now = Variant(call.strings_[i]);
        break;
      case VarType::kBool:
        now = Variant::FromAutomationBool(call.bools_[i]);
        break;
      default:
        continue;
    }
    // Comparing with the value before the call leaves unchanged variables unwritten: a handler
    // that keeps 5 at 5 causes no store.
    if (!(now == converted[i])) args[i].WriteThrough(now);
  }

  // For a void member, whatever the handler returned is dropped and the caller gets Empty.
  if (result) *result = member.result.kind == TypeRef::kVoid ? Variant() : std::move(value);
  return status::kOk;
}

CallbackSink::CallbackSink(const TypeDescription& events, Callback callback)
    : TableDispatch(events, [&events, callback = std::move(callback)](size_t slot, Call& call) {
        callback(events.members[slot], call);
      }) {}

const TypeDescription* DescriptionOf(const Dispatch& object) {
  const auto* table = dynamic_cast<const TableDispatch*>(&object);
  return table ? &table->Type() : nullptr;
}

// Matches by the same rule as Invoke, so it finds the member that would run. The pointer leads
// into the object's type description.
const MemberInfo* FindMember(const Dispatch& object, DispId id, uint16_t kind) {
  const TypeDescription* type = DescriptionOf(object);
  if (!type) return nullptr;
  for (const MemberInfo& m : type->members)
    if (m.dispid == id && (InvokeKindOf(m.kind) & kind) != 0) return &m;
  return nullptr;
}

std::shared_ptr<Dispatch> MakeEventSink(const TypeDescription& events, EventCallback callback) {
  return std::make_shared<CallbackSink>(
      events, [callback = std::move(callback)](const MemberInfo& event, Call& call) {
        std::vector<Variant> args;
        // The callback gets copies of the converted values in declared order. It has to keep the
        // vector's length, since the loop after it reads by parameter index.
        for (size_t i = 0; i < event.params.size(); ++i) args.push_back(call.Arg(i));
        callback(event, args);
        // What the callback wrote into a by-reference 32-bit argument reaches the raiser.
        for (size_t i = 0; i < event.params.size(); ++i)
          if (event.params[i].byRef && event.params[i].type.kind == TypeRef::kInt32 &&
              args[i].Type() == VarType::kInt32)
            call.Int(i) = args[i].Int32();
      });
}

}  // namespace songvane::automation
