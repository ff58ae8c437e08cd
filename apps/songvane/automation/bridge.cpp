/*
 * Serves a Player over JSON-RPC 2.0, one JSON value per line in each direction. Run reads a line,
 * the session checks and parses it, and each request goes either to one of the bridge's own "$"
 * methods or, through automation dispatch, to a member of the Player or of an object reached from
 * it. Failures travel up as exceptions and become error replies in one place. Events and messages
 * share the output with the replies and are written the moment they are raised, so those caused by
 * a call appear before its reply. Start must succeed before lines are handled, and Finish follows
 * in either case.
 */
#include "bridge.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>

#include "json_values.h"
#include "songvane/automation_types.h"
#include "songvane/engine_library.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/message_text.h"
#include "songvane/player.h"
#include "songvane/scripted.h"
#include "songvane/windows.h"

namespace songvane::bridge {

namespace {

using json = nlohmann::ordered_json;
using automation::DispId;
using automation::Status;
using automation::Variant;
namespace status = automation::status;

// JSON-RPC error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kAutomationFailure = -32000;  // a member failed: data carries number and source

// Deeper nesting of arrays and objects than any request needs. The JSON library copies
// values recursively, so a line nested thousands deep would overflow the stack; such a
// line is refused before it is parsed.
constexpr int kMaxNesting = 64;

// The deepest nesting of arrays and objects in a line of JSON (brackets inside strings
// do not count). Malformed text gives some depth; the parser refuses it afterwards.
int NestingDepth(const std::string& line) {
  // Tracks the current depth and keeps the highest one seen: [{"a":"[["}] gives 2, as the brackets
  // in the string are passed over.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Carries a failure from wherever it is found to Handle, which turns it into an error reply. It
// has no base class, so a handler for std::exception does not catch it; code that may throw it
// needs a handler of its own. A null `data` is left out of the reply.
struct RpcError {
  int code;
  std::string message;
  json data = nullptr;
};

// One JSON value per line on the output; a failed stream ends the session.
class Output {
 public:
  // Holds only a reference: the stream must outlive this object.
  explicit Output(std::ostream& out) : out_(out) {}
  void Send(const json& value) {
    // Once the stream has failed, further values are dropped; Run sees the failure through Good
    // and stops reading.
    if (!out_) return;
    // Text that is not valid UTF-8 (a file name from the disk) is sent with U+FFFD in
    // place of the bad bytes rather than failing the whole reply.
    out_ << value.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    // Flushed after each line, since the other side may be waiting for this reply before it sends
    // anything more.
    out_.flush();
  }
  // Has no "id", which is how the other side tells it from a reply.
  void Notify(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  bool Good() const { return static_cast<bool>(out_); }

 private:
  std::ostream& out_;
};

// Shows a message as a "message" notification with its placeholders filled.
class JsonMessageService : public MessageService {
 public:
  explicit JsonMessageService(Output& out) : out_(out) {}
  void ShowMessage(const std::string& text, const ValueList& params) override {
    out_.Notify("message", json::array({FillMessageText(text, params)}));
  }

 private:
  Output& out_;
};

// Reads one line (without its end), keeping at most `max` bytes of it. False at the
// end of input with nothing read.
bool ReadLine(std::istream& in, std::string& line, size_t max, bool& tooLong) {
  line.clear();
  tooLong = false;
  // Reads from the stream buffer directly, so the end-of-input state has to be set by hand below.
  std::streambuf* buffer = in.rdbuf();
  if (!buffer) return false;
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    // Set for a bare newline too: an empty line returns true, and so does a last line that has no
    // newline.
    any = true;
    if (c == '\n') break;
    if (line.size() < max) {
      line.push_back(static_cast<char>(c));
    } else {
      // The rest of an overlong line is still consumed but not stored. Memory stays bounded and
      // the next call starts at the next line, not in the middle of this one.
      tooLong = true;
    }
  }
  // Lets lines that end in CR LF through as well.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// "#0x600300AC", "#-552", "#0": a DISPID written in hex or decimal.
std::optional<DispId> ParseDispId(const std::string& text) {
  // Without a leading '#' the text is a name, to be looked up by the caller.
  if (text.size() < 2 || text[0] != '#') return std::nullopt;
  std::string digits = text.substr(1);
  bool negative = false;
  if (digits[0] == '-') {
    negative = true;
    digits = digits.substr(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  // Ten digits are enough for 4294967295, the largest value accepted, and keep strtoll far from
  // overflowing.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (char c : digits)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                     : std::isdigit(static_cast<unsigned char>(c))))
      return std::nullopt;
  const long long value = std::strtoll(digits.c_str(), nullptr, base);
  if (negative) {
    // The lowest 32-bit value, -2147483648, is still accepted.
    if (value > 2147483648LL) return std::nullopt;
    return static_cast<DispId>(-value);
  }
  if (value > 0xFFFFFFFFLL) return std::nullopt;
  // Values above the signed range wrap to negative ones, so an id may be written either way:
  // 0xFFFFFDD8 and -552 are the same DISPID.
  return static_cast<DispId>(static_cast<uint32_t>(value));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  // Starts with one empty part, so the result is never empty and its back() may be used. Empty
  // parts are kept: "a..b" gives "a", "" and "b".
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Words the accepted count for an error text: one required and one optional parameter give "1 to 2
// arguments", two required ones give "2 arguments".
std::string ArgumentCount(const automation::MemberInfo& m) {
  size_t required = 0;
  for (const auto& p : m.params)
    if (!p.optional) ++required;
  const auto plural = [](size_t n) {
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
  };
  if (required == m.params.size()) return plural(required);
  return std::to_string(required) + " to " + plural(m.params.size());
}

// Owns the Player, its companions and the event connection for one run of the bridge, and answers
// the requests made of them. Requests run one after another on the calling thread.
class Session {
 public:
  Session(Output& out, const BridgeOptions& options)
      : out_(out),
        options_(options),
        site_(std::make_shared<HeadlessSite>(options.virtualClock ? HeadlessSite::Clock::kVirtual
                                                                  : HeadlessSite::Clock::kReal)),
        helper_(std::make_shared<MemoryHelper>()),
        answers_(std::make_shared<scripted::AnswerQueue>()) {}

  // Creates the Player with its companions; false (and a message) when that fails.
  bool Start() {
    if (!options_.engineLibrary.empty()) SetEngineLibraryPath(options_.engineLibrary);
    try {
      // The start values go through the same checks as $helper, so a wrong name or type stops the
      // start with the same text.
      for (const auto& [name, value] : options_.helperValues) SetHelperValue(name, ToJson(value));
    } catch (const RpcError& e) {
      out_.Notify("message", json::array({e.message}));
      return false;
    }
    // The factory hands out the session's own Helper instead of a new one, so values set later by
    // $helper land in the object the Player was given.
    registry_.Register<Helper>(class_names::kHelper, [helper = helper_] { return helper; });
    registry_.Register<MessageService>(class_names::kMessageService, [this] {
      return std::make_shared<JsonMessageService>(out_);
    });
    // The companions and the window factory share one queue, the one $answer fills.
    scripted::RegisterScriptedCompanions(registry_, answers_);
    site_->SetWindows(scripted::MakeScriptedWindowFactory(answers_));
    try {
      native_ = std::make_shared<Player>(site_, registry_);
      // Two handles to one Player: requests go through the dispatch object, while Finish needs the
      // native one to close the module.
      player_ = automation::MakePlayerDispatch(native_);
      sink_ = automation::MakeEventSink(
          automation::PlayerEventsType(),
          [this](const automation::MemberInfo& event, std::vector<Variant>& args) {
            // The event's name comes first and its arguments follow in the same array.
            json params = json::array({event.name});
            for (const Variant& arg : args) params.push_back(VariantToJson(arg));
            out_.Notify("event", std::move(params));
          });
      player_->Advise(automation::ids::kPlayerEvents, sink_, cookie_);
      return true;
    } catch (const std::exception& e) {
      out_.Notify("message",
                  json::array({std::string("The player could not be created: ") + e.what()}));
      return false;
    }
  }

  // Closes the module (its events still reach the output) and then the engine.
  void Finish() {
    // Null when Start failed before the dispatch object was made; there is nothing to close then.
    if (player_) {
      try {
        native_->CloseModule();
      } catch (const std::exception& e) {
        // Reported only: the connection and the Player must still be released below.
        out_.Notify("message",
                    json::array({std::string("Closing the module failed: ") + e.what()}));
      }
      // Comes after CloseModule, because the sink has to stay connected for the events of closing.
      player_->Unadvise(cookie_);
      player_.reset();
      native_.reset();  // the last reference: the Player closes the engine
    }
    if (!options_.engineLibrary.empty()) SetEngineLibraryPath("");
  }

  void HandleLine(const std::string& line, bool tooLong) {
    // This and the next checks run before parsing, so no id is known yet and the error replies
    // carry a null id.
    if (tooLong) {
      SendError(nullptr, {kInvalidRequest, "Invalid Request: longer than " +
                                               std::to_string(options_.maxLineBytes) + " bytes"});
      return;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) return;  // blank lines are ignored
    if (NestingDepth(line) > kMaxNesting) {
      SendError(nullptr, {kInvalidRequest, "Invalid Request: nested deeper than " +
                                               std::to_string(kMaxNesting) + " levels"});
      return;
    }
    // The last argument turns exceptions off: bad text yields a discarded value, tested next.
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded()) {
      SendError(nullptr, {kParseError, "Parse error"});
      return;
    }
    if (request.is_array()) {
      if (request.empty()) {
        SendError(nullptr, {kInvalidRequest, "Invalid Request: empty batch"});
        return;
      }
      // The requests of a batch run in order and their replies go out together as one array.
      // Notifications add nothing to it, and a batch made only of notifications gets no line at
      // all, not an empty array.
      json replies = json::array();
      for (const json& each : request)
        if (auto reply = Handle(each)) replies.push_back(std::move(*reply));
      if (!replies.empty()) out_.Send(replies);
      return;
    }
    if (auto reply = Handle(request)) out_.Send(*reply);
  }

 private:
  static json ToJson(const Value& value) {
    if (value.IsInteger()) return value.AsInteger();
    return value.AsString();
  }

  static json ErrorReply(const json& id, const RpcError& e) {
    json error = {{"code", e.code}, {"message", e.message}};
    if (!e.data.is_null()) error["data"] = e.data;
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
  }

  void SendError(const json& id, const RpcError& e) { out_.Send(ErrorReply(id, e)); }

  // The reply to one request; nothing for a notification (a request without "id").
  std::optional<json> Handle(const json& request) {
    if (!request.is_object())
      return ErrorReply(nullptr, {kInvalidRequest, "Invalid Request: not an object"});
    // An explicit null id still counts as a request and is answered; only a missing "id" makes a
    // notification.
    const bool hasId = request.contains("id");
    json id = hasId ? request["id"] : json();
    if (hasId && !(id.is_null() || id.is_string() || id.is_number()))
      return ErrorReply(nullptr,
                        {kInvalidRequest, "Invalid Request: id must be a string, number or null"});
    // Used for requests that are malformed in themselves. These are answered even without an "id",
    // with null in its place.
    auto invalid = [&](const std::string& why) -> std::optional<json> {
      return ErrorReply(id, {kInvalidRequest, "Invalid Request: " + why});
    };
    if (request.value("jsonrpc", json()) != "2.0") return invalid("jsonrpc must be \"2.0\"");
    if (!request.contains("method") || !request["method"].is_string())
      return invalid("method must be a string");
    // Missing params count as no arguments.
    const json params = request.value("params", json::array());
    if (!params.is_array() && !params.is_object())
      return invalid("params must be an array or an object");
    // An extension to JSON-RPC: "put" true assigns a property where the same name would otherwise
    // be read or called.
    const json put = request.value("put", json(false));
    if (!put.is_boolean()) return invalid("put must be true or false");

    json result;
    // A notification runs in full like any request; only its result or failure is dropped, which
    // is why each handler tests hasId.
    try {
      result = Call(request["method"].get<std::string>(), params, put.get<bool>());
    } catch (const RpcError& e) {
      if (!hasId) return std::nullopt;
      return ErrorReply(id, e);
    } catch (const Error& e) {
      if (!hasId) return std::nullopt;
      // Handled ahead of std::exception so that the error's number and source reach the caller in
      // "data".
      return ErrorReply(
          id,
          {kAutomationFailure, e.Description(), {{"number", e.Number()}, {"source", e.Source()}}});
    } catch (const std::exception& e) {
      if (!hasId) return std::nullopt;
      return ErrorReply(id, {kInternalError, std::string("Internal error: ") + e.what()});
    }
    if (!hasId) return std::nullopt;
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
  }

  json Call(const std::string& method, const json& params, bool put) {
    // The "$" prefix is reserved for the bridge: an unknown name with it is refused here and never
    // looked up on the Player.
    if (method == "$wait") return Wait(params);
    if (method == "$helper") return SetHelper(params);
    if (method == "$answer") return QueueAnswers(params);
    if (!method.empty() && method[0] == '$')
      throw RpcError{kMethodNotFound, "Method not found: " + method};
    return CallMember(method, params, put);
  }

  // --- Members of the Player and of the objects it hands out -------------------------

  DispId Resolve(automation::Dispatch& object, const std::string& segment,
                 const std::string& method) {
    // A numeric id is taken as it is, without a lookup; whether the object has such a member shows
    // when it is invoked.
    if (auto id = ParseDispId(segment)) return *id;
    DispId id = automation::dispids::kUnknown;
    // Text that starts with '#' but is no valid number is refused here, not tried as a name. The
    // message quotes the whole path, not just this segment.
    if (segment.empty() || segment[0] == '#' || object.GetIdOfName(segment, id) != status::kOk)
      throw RpcError{kMethodNotFound, "Method not found: " + method};
    return id;
  }

  json CallMember(const std::string& method, const json& params, bool put) {
    if (!params.is_array())
      throw RpcError{kInvalidParams, "Invalid params: members take their arguments as an array"};
    // All arguments are converted before the path is followed, so a bad one is reported without
    // any member having been touched.
    std::vector<Variant> args;
    for (size_t i = 0; i < params.size(); ++i) {
      Variant v;
      const Status s = JsonToVariant(params[i], v);
      if (s != status::kOk)
        throw RpcError{
            kInvalidParams,
            "Invalid params: argument " + std::to_string(i + 1) +
                (s == status::kOverflow ? " is out of the 32-bit range"
                                        : " must be a boolean, a whole number, a string or null")};
      args.push_back(std::move(v));
    }

    // "FileList.GetNext": every segment but the last reads an object.
    const std::vector<std::string> segments = Split(method, '.');
    std::shared_ptr<automation::Dispatch> target = player_;
    // For "FileList.GetNext" this runs once, reading FileList from the Player; a path with no dot
    // skips it and stays on the Player.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
      const DispId id = Resolve(*target, segments[i], method);
      std::vector<Variant> none;
      Variant object;
      automation::ErrorInfo error;
      // Asks for a property read or a method call, whichever the member is, and never passes
      // arguments.
      const Status s =
          target->Invoke(id, automation::kPropertyGet | automation::kMethod, none, &object, &error);
      if (s == status::kException)
        throw RpcError{kAutomationFailure,
                       error.description,
                       {{"number", error.number}, {"source", error.source}}};
      if (s == status::kBadParamCount || s == status::kParamNotOptional)
        throw RpcError{kInvalidParams,
                       "Invalid params: " + segments[i] +
                           " needs arguments; only the last member of a path takes them"};
      // A member that gives a number, a string or an empty object cannot be followed any further,
      // so the path as a whole counts as unknown.
      if (s != status::kOk || object.Type() != automation::VarType::kObject || !object.Object())
        throw RpcError{kMethodNotFound, "Method not found: " + method};
      // The shared pointer keeps the intermediate object alive until the final call is done.
      target = object.Object();
    }

    const DispId id = Resolve(*target, segments.back(), method);
    // Without "put" the caller need not say whether the name is a method or a property, as both
    // kinds are allowed.
    const uint16_t kind =
        put ? automation::kPropertyPut : automation::kMethod | automation::kPropertyGet;
    Variant result;
    automation::ErrorInfo error;
    int32_t argError = -1;
    const Status s = target->Invoke(id, kind, args, &result, &error, &argError);
    if (s == status::kOk) return VariantToJson(result);

    // Looked up only after a failure, to word the message. It may be null, and then the caller's
    // own text stands in for the name.
    const automation::MemberInfo* member = automation::FindMember(*target, id, kind);
    const std::string name = member ? member->name : method;
    auto argumentName = [&] {
      // `argError` counts from 0 and the message from 1: index 1 reads "argument 2", followed by
      // the parameter's name when it is known.
      std::string text = "argument " + std::to_string(argError + 1);
      if (member && argError >= 0 && static_cast<size_t>(argError) < member->params.size())
        text += " (" + member->params[argError].name + ")";
      return text + " of " + name;
    };
    switch (s) {
      case status::kException:
        throw RpcError{kAutomationFailure,
                       error.description,
                       {{"number", error.number}, {"source", error.source}}};
      case status::kMemberNotFound:
      case status::kUnknownName:
        throw RpcError{kMethodNotFound, "Method not found: " + method + (put ? " (put)" : "")};
      case status::kBadParamCount:
        throw RpcError{kInvalidParams, "Invalid params: " + name + " takes " +
                                           (member ? ArgumentCount(*member) : "other arguments")};
      case status::kParamNotOptional:
        throw RpcError{kInvalidParams, "Invalid params: " + argumentName() + " is not optional"};
      case status::kTypeMismatch:
        throw RpcError{kInvalidParams, "Invalid params: " + argumentName() + ": type mismatch"};
      case status::kOverflow:
        throw RpcError{kInvalidParams, "Invalid params: " + argumentName() + " is out of range"};
      // Any other status is not something the caller can correct in the request, so it is reported
      // as an internal error with its text.
      default:
        throw RpcError{kInternalError, "Internal error: " + automation::StatusText(s)};
    }
  }

  // --- The bridge's own methods -------------------------------------------------------

  // The one argument of a bridge method: params[0], or params itself when it is an
  // object.
  static const json& SingleParam(const json& params, const std::string& method) {
    // Lets a caller write {...} or [{...}] alike. The result refers into `params`, which must
    // outlive it.
    if (params.is_object()) return params;
    if (params.size() != 1)
      throw RpcError{kInvalidParams, "Invalid params: " + method + " takes 1 argument"};
    return params[0];
  }

  json Wait(const json& params) {
    const json& ms = SingleParam(params, "$wait");
    // The type is tested first, because reading a string as a number would throw a different
    // exception. An object let through by SingleParam is refused here too.
    if (!ms.is_number_integer() || ms.get<int64_t>() < 0 || ms.get<int64_t>() > options_.maxWaitMs)
      throw RpcError{kInvalidParams, "Invalid params: $wait takes a whole number of ms from 0 to " +
                                         std::to_string(options_.maxWaitMs)};
    // Blocks until the time has run: no further line is read meanwhile, and events raised during
    // it are written before this reply.
    site_->RunFor(ms.get<int64_t>());
    return nullptr;
  }

  void SetHelperValue(const std::string& name, const json& value) {
    // One check shared by the numeric values; the setter to call is passed as a pointer to member.
    auto number = [&](void (MemoryHelper::*set)(int32_t)) {
      if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN ||
          value.get<int64_t>() > INT32_MAX)
        throw RpcError{kInvalidParams, "Invalid params: " + name + " takes a 32-bit whole number"};
      (helper_.get()->*set)(static_cast<int32_t>(value.get<int64_t>()));
    };
    // Throws while the setter's argument is being evaluated, so the setter is not called with a
    // wrong type.
    auto text = [&]() -> std::string {
      if (!value.is_string())
        throw RpcError{kInvalidParams, "Invalid params: " + name + " takes a string"};
      return value.get<std::string>();
    };
    if (name == "OutputMode") return number(&MemoryHelper::SetOutputMode);
    if (name == "MixingMode") return number(&MemoryHelper::SetMixingMode);
    if (name == "MixRate") return number(&MemoryHelper::SetMixRate);
    if (name == "FilterMode") return number(&MemoryHelper::SetFilterMode);
    if (name == "MixBufLen") return number(&MemoryHelper::SetMixBufLen);
    if (name == "Amplification") return number(&MemoryHelper::SetAmplification);
    if (name == "Volume") return number(&MemoryHelper::SetVolume);
    if (name == "FadeoutTime") return number(&MemoryHelper::SetFadeoutTime);
    if (name == "LoadPath") return helper_->SetLoadPath(text());
    if (name == "RequestedModule") return helper_->SetRequestedModule(text());
    throw RpcError{kInvalidParams, "Invalid params: the Helper has no value " + name};
  }

  // Sets every value first (all or none: the names and types are checked before any
  // is set), then raises ConfigChanged, and LoadModuleRequest when RequestedModule was
  // given.
  json SetHelper(const json& params) {
    const json& values = SingleParam(params, "$helper");
    if (!values.is_object())
      throw RpcError{kInvalidParams, "Invalid params: $helper takes an object of Helper values"};
    // The values are set one by one, so a copy is kept: if the third is refused, the first two are
    // undone. The copy is assigned back into the same object, since the Player's companions hold a
    // pointer to it.
    MemoryHelper before = *helper_;
    try {
      for (const auto& [name, value] : values.items()) SetHelperValue(name, value);
    } catch (const RpcError&) {
      *helper_ = before;
      throw;
    }
    // Raised once, after all values are in, so a listener never sees half of a change. An empty
    // object raises it as well.
    helper_->RaiseConfigChanged();
    if (values.contains("RequestedModule")) helper_->RaiseLoadModuleRequest();
    return nullptr;
  }

  static scripted::Answer ParseAnswer(const json& a) {
    // Builds the error without throwing it; the throw stays visible at each place of use.
    auto bad = [](const std::string& why) {
      return RpcError{kInvalidParams, "Invalid params: $answer " + why};
    };
    if (!a.is_object()) throw bad("takes answer objects");
    const std::string window = a.value("window", std::string());
    if (window != scripted::window_kinds::kOpen && window != scripted::window_kinds::kFileOp &&
        window != scripted::window_kinds::kRename && window != scripted::window_kinds::kBrowse)
      throw bad("needs \"window\": \"open\", \"fileop\", \"rename\" or \"browse\"");
    scripted::Answer answer;
    answer.window = window;
    for (const auto& [key, value] : a.items()) {
      // Already checked and stored above.
      if (key == "window") continue;
      if (key == "files") {
        if (!value.is_array()) throw bad("\"files\" must be an array of paths");
        for (const json& f : value) {
          if (!f.is_string()) throw bad("\"files\" must be an array of paths");
          answer.files.push_back(f.get<std::string>());
        }
        continue;
      }
      // The remaining fields are all strings, so the type is tested once here, before the name is
      // looked at.
      if (!value.is_string()) throw bad("\"" + key + "\" must be a string");
      const std::string s = value.get<std::string>();
      if (key == "folder") {
        answer.folder = s;
      } else if (key == "browse") {
        answer.browse = s;
      } else if (key == "text") {
        answer.text = s;
      } else if (key == "button") {
        answer.button = s;
      } else {
        // A misspelt field is reported at once; otherwise the scripted window would run with an
        // answer that lacks it.
        throw bad("has no field \"" + key + "\"");
      }
    }
    return answer;
  }

  // One answer object, or an array of them, queued in order.
  json QueueAnswers(const json& params) {
    // Everything is parsed before anything is queued, so one bad answer in an array leaves the
    // queue as it was.
    std::vector<scripted::Answer> answers;
    if (params.is_object()) {
      answers.push_back(ParseAnswer(params));
    } else {
      for (const json& a : params) answers.push_back(ParseAnswer(a));
      if (answers.empty())
        throw RpcError{kInvalidParams, "Invalid params: $answer takes at least one answer"};
    }
    for (auto& a : answers) answers_->Push(std::move(a));
    return nullptr;
  }

  Output& out_;
  BridgeOptions options_;
  // Shared with the Player; $wait drives it through RunFor.
  std::shared_ptr<HeadlessSite> site_;
  std::shared_ptr<MemoryHelper> helper_;
  std::shared_ptr<scripted::AnswerQueue> answers_;
  // Its factories capture `this`, so it must not be used after the session. Members are destroyed
  // in reverse order, which lets the Player go before the registry, the Helper and the site.
  ComponentRegistry registry_;
  std::shared_ptr<automation::Dispatch> sink_;
  std::shared_ptr<Player> native_;
  std::shared_ptr<automation::Dispatch> player_;
  // Given by Advise and needed again by Unadvise.
  uint32_t cookie_ = 0;
};

}  // namespace

// Serves until the input ends or the output fails. Returns 0 only when the input was read to its
// end and the output still works, and 1 when the start failed, an exception ended the session or
// the output broke.
int Run(std::istream& in, std::ostream& out, const BridgeOptions& options) {
  // Declared outside the try block so that the handler at the end can still report through it.
  Output output(out);
  try {
    Session session(output, options);
    if (!session.Start()) {
      // A start that failed halfway may have set the engine's path or made the Player; this puts
      // both back.
      session.Finish();
      return 1;
    }
    std::string line;
    bool tooLong = false;
    while (output.Good() && ReadLine(in, line, options.maxLineBytes, tooLong)) {
      try {
        session.HandleLine(line, tooLong);
      } catch (const std::exception& e) {
        // Only a failure outside any request (e.g. memory) gets here; keep serving.
        output.Send({{"jsonrpc", "2.0"},
                     {"id", nullptr},
                     {"error",
                      {{"code", kInternalError},
                       {"message", std::string("Internal error: ") + e.what()}}}});
      }
    }
    session.Finish();
  } catch (const std::exception& e) {
    output.Notify("message", json::array({std::string("The bridge stopped: ") + e.what()}));
    return 1;
  }
  // Checked after Finish, whose closing events may be the first lines that fail to go out.
  return output.Good() ? 0 : 1;
}

}  // namespace songvane::bridge
