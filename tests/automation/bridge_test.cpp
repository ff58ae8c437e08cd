// The JSON-RPC bridge end to end on string streams: the fake engine on a virtual
// clock for the protocol, and one session on the real engine with a generated song.
#include "bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "support/fake_engine.h"

namespace songvane::bridge {
namespace {

using json = nlohmann::json;

// Hands the bridge one line at a time; a step's action runs just before its line is
// read, that is after everything before it was answered.
class ScriptedInput : public std::streambuf {
 public:
  // `line` carries no newline, since the buffer adds it; `before` may be empty, and then nothing
  // runs.
  struct Step {
    std::string line;
    std::function<void()> before;
  };
  explicit ScriptedInput(std::vector<Step> steps) : steps_(std::move(steps)) {}

 protected:
  // The buffer holds exactly one line, so the stream comes back here only when it needs a
  // character past that line's newline. Handing out two lines at once would run the second one's
  // action before the first was answered. Running out of steps reads as end of input, which is
  // what ends a session.
  int_type underflow() override {
    if (next_ >= steps_.size()) return traits_type::eof();
    if (steps_[next_].before) steps_[next_].before();
    // The get area points into this string, so it has to be a member and may change only once it
    // is used up. The added newline also keeps an empty step from being an empty buffer: it
    // arrives as a blank line, and current_[0] exists.
    current_ = steps_[next_].line + "\n";
    ++next_;
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    // The conversion goes through unsigned char, so a first byte of 0xFF comes out as 255 and is
    // not taken for end of file.
    return traits_type::to_int_type(current_[0]);
  }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::string current_;
};

// The positions in `lines` are what the tests compare to check order: a smaller index was written
// earlier. exitCode stays -1 until the bridge has returned.
struct Session {
  int exitCode = -1;
  std::vector<json> lines;  // everything the bridge wrote, in order

  // The reply to the request with that id.
  json Reply(int id) const {
    // Only objects are looked at, so ids inside a batch reply, which is an array, are not found
    // here. The key is tested before it is read because looking up an absent key in a const json
    // is undefined. The first match wins, so each request of a session needs its own id.
    for (const json& l : lines)
      if (l.is_object() && l.contains("id") && l["id"] == id) return l;
    // Marks the test as failed but lets it run on with a null value, so the remaining checks still
    // report.
    ADD_FAILURE() << "no reply " << id;
    return json();
  }
  // Index of the first line equal to `value`, or -1.
  int Find(const json& value) const {
    // Compares whole values, with the order of keys playing no part, and stops at the first of
    // several equal lines. The -1 of a missing line is less than any real index, so an EXPECT_LT
    // with it on the left holds; absence has to be checked separately.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == value) return static_cast<int>(i);
    return -1;
  }
  int IndexOfReply(int id) const { return Find(Reply(id)); }
};

// The inner braces make an array of one, so the line looked for has "params":["BeforeLoad"], for
// example.
json Event(const std::string& name) {
  return {{"jsonrpc", "2.0"}, {"method", "event"}, {"params", {name}}};
}
// Two plain values in braces become an array and not an object, because json builds an object only
// when each element is itself a pair starting with a string: "params":["PositionChange",2].
json Event(const std::string& name, int value) {
  return {{"jsonrpc", "2.0"}, {"method", "event"}, {"params", {name, value}}};
}

// `params` and `put` are left out of the line unless given. Braces at the call decide the shape:
// {1} is sent as [1], {{1, 2}} as [[1,2]], {{"FileName", "a"}} as an object with named members,
// and {{{"Volume", 32}}} as an array holding one object.
std::string Request(int id, const std::string& method, json params = nullptr, bool put = false) {
  json r = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) r["params"] = params;
  if (put) r["put"] = true;
  return r.dump();
}

// Runs a whole session before anything is checked: the output is split into lines only after Run
// has returned, so it includes what closing the module wrote. A test that must change something
// midway has to do it in a step's `before`.
Session RunSteps(std::vector<ScriptedInput::Step> steps, BridgeOptions options = {}) {
  ScriptedInput input(std::move(steps));
  std::istream in(&input);
  std::ostringstream out;
  Session session;
  session.exitCode = Run(in, out, options);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions turns a line that is not JSON into a discarded value, which fails
    // the test with the line's text. It is still stored, so indices keep matching the lines
    // written.
    json parsed = json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << line;
    session.lines.push_back(parsed);
  }
  return session;
}

// The fixture owns the fake engine, which therefore exists before a test's body starts and until
// after it ends. That is why a test can still read the recorded engine calls once the session is
// over.
class BridgeTest : public ::testing::Test {
 protected:
  Session RunLines(const std::vector<std::string>& lines) {
    std::vector<ScriptedInput::Step> steps;
    for (const auto& l : lines) steps.push_back({l, nullptr});
    return RunSteps(std::move(steps), Options());
  }
  // Returned by value, so a test can take these options and change a single field, as the tests
  // for the missing library and the line limit do.
  static BridgeOptions Options() {
    BridgeOptions options;
    options.virtualClock = true;
    return options;
  }

  fake::ScopedFakeEngine engine;
};

TEST_F(BridgeTest, TheExampleSessionWorks) {
  // Has to be set before the session starts, since the load it affects is request 8 of the same
  // run.
  fake::SetLoadResult("/x.xm", 0);
  const Session s = RunSteps(
      {
          {Request(1, "Load", {"/music/a.xm"}), nullptr},
          {Request(2, "#0x600300AC"), nullptr},
          {Request(3, "Title"), nullptr},
          {Request(4, "AutoPlay", {false}, true), nullptr},
          {Request(5, "FileList.GetNext"), nullptr},
          {Request(6, "Instruments.Item", {1}), nullptr},
          // The engine moves on: the next ticks of the poll report it.
          {Request(7, "$wait", {300}), [] { fake::SetPlayStatus(1, 0, 5, 0); }},
          {Request(8, "Load", {"/x.xm"}), nullptr},
          {Request(9, "Instruments.Item", {1}), nullptr},
      },
      Options());
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.Reply(1)["result"], true);
  EXPECT_EQ(s.Reply(2)["result"], nullptr);
  EXPECT_EQ(s.Reply(3)["result"], "Fake Song");
  EXPECT_EQ(s.Reply(4)["result"], nullptr);
  EXPECT_EQ(s.Reply(5)["result"], 0);
  EXPECT_EQ(s.Reply(6)["result"], json({{"Text", "Bass"}}));
  EXPECT_EQ(s.Reply(8)["result"], false);
  // Request 6 asked for the same item and got "Bass". The failed load in between leaves no first
  // instrument, so the call itself now raises an error, whose own number travels in `data`.
  EXPECT_EQ(s.Reply(9)["error"]["code"], -32000);
  EXPECT_EQ(s.Reply(9)["error"]["data"]["number"], 9);

  // The load's events come before its reply, in the order they were raised.
  std::vector<int> order;
  for (const json& e : {Event("BeforeLoad"), Event("AfterLoad"), Event("BeforePlay"),
                        Event("PositionChange", 1), Event("AfterPlay")})
    order.push_back(s.Find(e));
  order.push_back(s.IndexOfReply(1));
  // Each index must be 0 or more as well as larger than the one before. Without the first check a
  // missing event, at -1, could pass as the earliest. Other lines may stand between these.
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(order[i], 0);
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]);
    }
  }
  // $wait let the timer tick: the new position and row arrived during it.
  const int wait = s.IndexOfReply(7);
  // The action of step 7 put 1 and 5 into the engine's status, and the events carry 2 and 6, one
  // more each. Lying after reply 6 and before reply 7 places the position change inside the wait.
  EXPECT_LT(s.IndexOfReply(6), s.Find(Event("PositionChange", 2)));
  EXPECT_LT(s.Find(Event("PositionChange", 2)), wait);
  EXPECT_LT(s.Find(Event("RowChange", 6)), wait);
  // The failed load's message, through the MessageService.
  const json message = {
      {"jsonrpc", "2.0"},
      {"method", "message"},
      {"params",
       {"Unable to load module '/x.xm'. Either this file does not exist or it is corrupt. "
        "Please try another module."}}};
  // Checked on its own because a missing message would give -1 and satisfy the order check that
  // follows.
  EXPECT_GE(s.Find(message), 0);
  EXPECT_LT(s.Find(message), s.IndexOfReply(8));
}

TEST_F(BridgeTest, BadLinesGetJsonRpcErrorsAndTheBridgeGoesOn) {
  struct Case {
    std::string line;
    int code;
    // The id expected back: the request's own where it could be read, null where the line did not
    // parse, was no object, or had an id of a type that is not allowed.
    json id;
  };
  // The code tells how far a line got: -32700 is not JSON, -32600 is JSON but no valid request,
  // -32601 names no member usable that way, -32602 has unsuitable arguments, and -32000 reached
  // the member, which raised an error. In the FastForward cases 1.5 is not whole and 4294967296 is
  // 2^32, too large for 32 bits.
  const std::vector<Case> cases = {
      {"not json", -32700, nullptr},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"Title\"", -32700, nullptr},
      {"[]", -32600, nullptr},
      {"42", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":1})", -32600, 1},
      {R"({"jsonrpc":"1.0","id":1,"method":"Title"})", -32600, 1},
      {R"({"id":1,"method":"Title"})", -32600, 1},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"Title"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":1,"method":"Title","params":5})", -32600, 1},
      {R"({"jsonrpc":"2.0","id":1,"method":"Title","put":"yes"})", -32600, 1},
      {Request(1, "Nope"), -32601, 1},
      {Request(1, "$nope"), -32601, 1},
      {Request(1, "#0x12345678"), -32601, 1},
      {Request(1, "#zz"), -32601, 1},
      {Request(1, "FileList.Nope"), -32601, 1},
      {Request(1, "Title.Text"), -32601, 1},
      {Request(1, "FileList."), -32601, 1},
      {Request(1, "Instruments.Item.Text", {1}), -32602, 1},
      {Request(1, "Title", {"x"}, true), -32601, 1},
      {Request(1, "Load"), -32602, 1},
      {Request(1, "Load", {"a", "b"}), -32602, 1},
      {Request(1, "FastForward", {"x"}), -32602, 1},
      {Request(1, "FastForward", {1.5}), -32602, 1},
      {Request(1, "FastForward", {4294967296LL}), -32602, 1},
      {Request(1, "FastForward", {{1, 2}}), -32602, 1},
      {Request(1, "Load", {{"FileName", "a"}}), -32602, 1},
      {Request(1, "$wait", {-1}), -32602, 1},
      {Request(1, "$wait", {"x"}), -32602, 1},
      {Request(1, "$wait"), -32602, 1},
      {Request(1, "$helper", {{{"Nope", 1}}}), -32602, 1},
      {Request(1, "$helper", {{{"Volume", "loud"}}}), -32602, 1},
      {Request(1, "$answer", {{{"window", "x"}}}), -32602, 1},
      {Request(1, "$answer", {{{"window", "open"}, {"files", "a.xm"}}}), -32602, 1},
      {Request(1, "Instruments.Item", {1}), -32000, 1},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":\"\xff\xfe\"}", -32700, nullptr},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  // All the lines share one session, so this valid request at the end shows that none of the bad
  // ones stopped the bridge.
  lines.push_back(Request(99, "Title"));
  const Session s = RunLines(lines);
  EXPECT_EQ(s.exitCode, 0);
  // One line written per line read is what lets index i stand for case i below, so a different
  // count has to end the test here.
  ASSERT_EQ(s.lines.size(), cases.size() + 1);  // nothing loaded: no events
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(s.lines[i]["jsonrpc"], "2.0");
    EXPECT_EQ(s.lines[i]["error"]["code"], cases[i].code) << s.lines[i].dump();
    EXPECT_EQ(s.lines[i]["id"], cases[i].id);
    EXPECT_TRUE(s.lines[i]["error"]["message"].is_string());
  }
  EXPECT_EQ(s.lines.back(), json({{"jsonrpc", "2.0"}, {"id", 99}, {"result", ""}}));
}

// A line nested deeper than any request needs (in params, id, put or a batch) is
// refused as an invalid request before anything copies it, and the bridge goes on;
// brackets inside a string are text, not nesting.
TEST_F(BridgeTest, DeeplyNestedLinesAreRefusedAndTheBridgeGoesOn) {
  // nested(2) is "[[]]". The request object around it counts as a level too, so nested(64) in
  // `params` makes 65 levels and is refused, while nested(63) makes 64 and is the deepest
  // accepted.
  const auto nested = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"FastForward")";
  struct Case {
    // A short label for the failure trace, because the lines themselves run to more than 100000
    // characters.
    const char* what;
    std::string line;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"params 60000 deep", head + ",\"params\":" + nested(60000) + "}", true},
      {"id 60000 deep", R"({"jsonrpc":"2.0","method":"Title","id":)" + nested(60000) + "}", true},
      {"put 60000 deep", head + ",\"put\":" + nested(60000) + "}", true},
      {"a batch 60000 deep", nested(60000), true},
      {"65 levels", head + ",\"params\":" + nested(64) + "}", true},
      {"64 levels", head + ",\"params\":" + nested(63) + "}", false},
      {"brackets in a string", head + ",\"params\":[\"" + std::string(100000, '[') + "\"]}", false},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  lines.push_back(Request(99, "Title"));
  const Session s = RunLines(lines);
  EXPECT_EQ(s.exitCode, 0);
  ASSERT_EQ(s.lines.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The two lines that are not refused still get an error, as FastForward takes neither an array
    // nor a text. Only -32600 counts as refusal, so the check compares against that code and not
    // for success.
    EXPECT_EQ(s.lines[i]["error"]["code"] == -32600, cases[i].refused) << s.lines[i].dump();
  }
  EXPECT_EQ(s.lines.back(), json({{"jsonrpc", "2.0"}, {"id", 99}, {"result", ""}}));
}

TEST_F(BridgeTest, NotificationsGetNoReplyButTheirEventsFlow) {
  const Session s = RunLines({
      R"({"jsonrpc":"2.0","method":"Load","params":["/m/a.xm"]})",
      R"({"jsonrpc":"2.0","method":"Nope"})",
      R"([{"jsonrpc":"2.0","id":1,"method":"Length"},{"jsonrpc":"2.0","method":"Length"},{"jsonrpc":"2.0","id":2,"method":"Channels"}])",
      "",
      "   ",
  });
  // The unknown method "Nope" would bring an error reply if it had an id. As a notification it
  // leaves no line, and neither do the blank lines, so apart from the batch only events may
  // appear.
  for (const json& line : s.lines) {
    if (line.is_array()) continue;
    EXPECT_EQ(line["method"], "event") << line.dump();  // no replies but the batch
  }
  EXPECT_GE(s.Find(Event("AfterLoad")), 0);
  // The batch has three entries but the middle one has no id, so its reply is an array of two, in
  // the order of the requests.
  const json batch = json::array({{{"jsonrpc", "2.0"}, {"id", 1}, {"result", 3}},
                                  {{"jsonrpc", "2.0"}, {"id", 2}, {"result", 4}}});
  EXPECT_GE(s.Find(batch), 0);
}

// The answer is queued before ShowLoad, which takes it in place of a user's choice. Both files
// enter the list and the first is loaded; `FileList.#0` then reaches a member by number and
// returns the second.
TEST_F(BridgeTest, HelperValuesAndQueuedAnswersReachThePlayer) {
  const Session s = RunLines({
      Request(1, "$answer", {{{"window", "open"}, {"files", {"/m/a.xm", "/m/b.xm"}}}}),
      Request(2, "AllowMultiOpen", {true}, true),
      Request(3, "ShowLoad"),
      Request(4, "FileList.Count"),
      Request(5, "FileName"),
      // Without a fade-out time the stop raises no fade-out events.
      Request(6, "$helper", {{{"FadeoutTime", 0}, {"Volume", 32}}}),
      Request(7, "StopPlay"),
      Request(8, "FileList.#0", {2}),
      // A load request from the Helper loads what it names.
      Request(9, "$helper", {{{"RequestedModule", "/m/c.xm"}}}),
      Request(10, "FileName"),
  });
  EXPECT_EQ(s.Reply(1)["result"], nullptr);
  EXPECT_EQ(s.Reply(3)["result"], true);
  EXPECT_EQ(s.Reply(4)["result"], 2);
  EXPECT_EQ(s.Reply(5)["result"], "/m/a.xm");
  EXPECT_EQ(s.Reply(8)["result"], "/m/b.xm");
  EXPECT_EQ(s.Reply(10)["result"], "/m/c.xm");
  const int stop = s.IndexOfReply(7);
  // The lines from reply 6 up to reply 7 are what StopPlay wrote, so the search for a fade-out
  // event is limited to them.
  for (int i = s.IndexOfReply(6); i < stop; ++i) EXPECT_NE(s.lines[i], Event("BeforeFadeout"));
  EXPECT_LT(s.Find(Event("AfterStop")), stop);
  // The music volume of 32 reached the engine when the new module played.
  const auto calls = fake::Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "MIDASsetMusicVolume(2,32)"), calls.end())
      << ::testing::PrintToString(calls);
}

TEST_F(BridgeTest, QueuedAnswersDriveTheFileWindows) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder, and the
  // removal below clears what an earlier run with the same id may have left.
  const fs::path dir =
      fs::temp_directory_path() / ("songvane-bridge-files-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "keep");
  const std::string song = (dir / "a.xm").string();
  // The file has to be on disk because Copy and Rename act on real files. Its three bytes need not
  // be a module, as the fake engine does the loading.
  ASSERT_TRUE(fixtures::WriteBytes(song, {1, 2, 3}));
  const std::string keep = (dir / "keep").string();
  // One request queues two answers: Copy takes the "fileop" one and Rename the "rename" one. Move
  // then finds the queue empty and replies false.
  const Session s = RunLines({
      Request(1, "Load", {song}),
      Request(2, "$answer",
              {{{"window", "fileop"}, {"folder", keep}, {"button", "OK"}},
               {{"window", "rename"}, {"text", "b.xm"}, {"button", "OK"}}}),
      Request(3, "Copy"), Request(4, "Rename"), Request(5, "FileName"),
      Request(6, "Move"),  // no answer left: the window is cancelled
  });
  EXPECT_EQ(s.Reply(3)["result"], true) << s.Reply(3).dump();
  EXPECT_EQ(s.Reply(4)["result"], true) << s.Reply(4).dump();
  EXPECT_EQ(s.Reply(5)["result"], (dir / "b.xm").string());
  EXPECT_EQ(s.Reply(6)["result"], false);
  // Copy leaves the loaded file where it was, so Rename turns the original into b.xm while the
  // copy keeps the name a.xm.
  EXPECT_TRUE(fs::exists(dir / "keep" / "a.xm"));
  EXPECT_TRUE(fs::exists(dir / "b.xm"));
  EXPECT_FALSE(fs::exists(dir / "a.xm"));
  fs::remove_all(dir);
}

TEST_F(BridgeTest, EndOfInputClosesTheModuleAndTheEngine) {
  const Session s = RunLines({Request(1, "Load", {"/m/a.xm"})});
  EXPECT_EQ(s.exitCode, 0);
  ASSERT_GE(s.lines.size(), 2u);
  EXPECT_EQ(s.lines.back(), Event("AfterClose"));
  // Closing starts only after the last request was answered, so its events follow the reply
  // instead of preceding it as the load's events do.
  EXPECT_LT(s.IndexOfReply(1), s.Find(Event("BeforeClose")));
  const auto calls = fake::CallsExceptPlayStatus();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "MIDASclose()");
}

// Without the engine library, a session that loads nothing ends without a message:
// closing a module that was never loaded on an engine never opened is no failure.
TEST_F(BridgeTest, EndOfInputWithoutTheEngineLibraryClosesQuietly) {
  BridgeOptions options = Options();
  options.engineLibrary = "/nonexistent/libnothing.so";
  const Session s = RunSteps({{Request(1, "Title"), nullptr}}, options);
  EXPECT_EQ(s.exitCode, 0);
  // Replies have no "method", so the lookup needs a default; plain indexing of a const json
  // requires the key to exist.
  for (const json& line : s.lines) EXPECT_NE(line.value("method", ""), "message") << line.dump();
  EXPECT_EQ(s.Reply(1)["result"], "");
}

TEST_F(BridgeTest, OverlongLinesAreRefusedUnread) {
  BridgeOptions options = Options();
  // The second request is 42 bytes long and passes, while the first holds 100 letters in its
  // argument alone. The refusal carries a null id because the line's id was never read, and the
  // two replies show that the rest of the long line is not taken for another request.
  options.maxLineBytes = 64;
  const Session s = RunSteps(
      {{Request(1, "Load", {std::string(100, 'a')}), nullptr}, {Request(2, "Length"), nullptr}},
      options);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0]["error"]["code"], -32600);
  EXPECT_EQ(s.lines[0]["id"], nullptr);
  EXPECT_EQ(s.lines[1]["result"], 0);
}

// The real engine, playing a generated song on the silent output.
TEST(BridgeOnTheRealEngine, LoadsPlaysAndReportsAGeneratedSong) {
  namespace fs = std::filesystem;
  // These tests run without the BridgeTest fixture and so without its fake engine. The binding is
  // set up again here so that nothing an earlier test left in it carries over.
  binding::SetEngineLibraryPath("");
  binding::ResetEngineState();
  const fs::path dir =
      fs::temp_directory_path() / ("songvane-bridge-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string song = (dir / "song.xm").string();
  fixtures::Song data = fixtures::ShortSong(4, 16);
  data.title = "Bridge Song";
  ASSERT_TRUE(fixtures::WriteFile(song, fixtures::Format::kXm, data));

  BridgeOptions options;
  // `virtualClock` is not set here, unlike in Options(). The fade-out time of 0 lets StopPlay end
  // the song without fade-out events.
  options.helperValues = {{"OutputMode", Value(int32_t{1})}, {"FadeoutTime", Value(int32_t{0})}};
  const Session s = RunSteps({{Request(1, "Load", {song}), nullptr},
                              {Request(2, "Title"), nullptr},
                              {Request(3, "Length"), nullptr},
                              {Request(4, "$wait", {200}), nullptr},
                              {Request(5, "StopPlay"), nullptr}},
                             options);
  // The session is over and the module closed by now, so the folder can go before the checks.
  fs::remove_all(dir);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.Reply(1)["result"], true) << s.Reply(1).dump();
  EXPECT_EQ(s.Reply(2)["result"], "Bridge Song");
  EXPECT_EQ(s.Reply(3)["result"], 4);
  EXPECT_EQ(s.Reply(4)["result"], nullptr);
  EXPECT_LT(s.Find(Event("BeforePlay")), s.Find(Event("PositionChange", 1)));
  EXPECT_LT(s.Find(Event("PositionChange", 1)), s.Find(Event("AfterPlay")));
  EXPECT_LT(s.Find(Event("AfterPlay")), s.IndexOfReply(1));
  EXPECT_LT(s.Find(Event("AfterStop")), s.IndexOfReply(5));
  EXPECT_EQ(s.lines.back(), Event("AfterClose"));
}

TEST(BridgeOnTheRealEngine, PauseAndPlayKeepTheTimeAndTheSeeksRight) {
  // The session of the fault: the time after Pause and Play, a seek after it, a seek
  // while paused followed by StopPlay and Play. 4 positions of 960 ms.
  namespace fs = std::filesystem;
  binding::SetEngineLibraryPath("");
  binding::ResetEngineState();
  const fs::path dir =
      fs::temp_directory_path() / ("songvane-bridge-pause-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string song = (dir / "song.xm").string();
  ASSERT_TRUE(fixtures::WriteFile(song, fixtures::Format::kXm, fixtures::ShortSong(4, 16)));
  BridgeOptions options;
  options.helperValues = {{"OutputMode", Value(int32_t{1})}, {"FadeoutTime", Value(int32_t{0})}};
  const Session s = RunSteps({{Request(1, "Load", {song}), nullptr},
                              {Request(2, "$wait", {1300}), nullptr},
                              {Request(3, "Pause"), nullptr},
                              {Request(4, "ElapsedMs"), nullptr},
                              {Request(5, "Play"), nullptr},
                              {Request(6, "$wait", {1000}), nullptr},
                              {Request(7, "ElapsedMs"), nullptr},
                              {Request(8, "SeekMs", {3000}), nullptr},
                              {Request(9, "CurrentPosition"), nullptr},
                              {Request(10, "Pause"), nullptr},
                              {Request(11, "SeekMs", {2000}), nullptr},
                              {Request(12, "StopPlay"), nullptr},
                              {Request(13, "Play"), nullptr},
                              {Request(14, "CurrentPosition"), nullptr},
                              {Request(15, "State"), nullptr}},
                             options);
  // Removed before the checks because get<int>() below throws when a reply holds no number, which
  // would skip a later clean-up.
  fs::remove_all(dir);
  EXPECT_EQ(s.exitCode, 0);
  const int paused = s.Reply(4)["result"].get<int>();
  // Leaves 100 ms of slack below the 1300 ms waited.
  EXPECT_GE(paused, 1200);
  // Play after Pause starts at the paused position (the second, at 960 ms) and runs on:
  // 1960 ms a second later, where a frozen time would still read the paused one.
  EXPECT_GE(s.Reply(7)["result"].get<int>(), paused + 400) << "the time runs after Play";
  // 3000 ms lies in the fourth position, which runs from 2880 to 3840 ms.
  EXPECT_EQ(s.Reply(9)["result"], 4) << "the seek moved the music";
  // 2000 ms lies in the third position, from 1920 to 2880 ms, so a seek that had survived StopPlay
  // would read 3 here.
  EXPECT_EQ(s.Reply(14)["result"], 1) << "StopPlay dropped the seek made while paused";
  EXPECT_EQ(s.Reply(15)["result"], 1);  // playing
}

}  // namespace
}  // namespace songvane::bridge
