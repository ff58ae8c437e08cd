// The dispatch runtime on a small interface of its own: lookup by name, kinds,
// argument counts, defaults, conversions, by-reference write-back and failures.
#include "automation/table_dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <type_traits>

#include "songvane/error.h"

namespace songvane::automation {
namespace {

// The two ids differ only in their last byte, 5 against 6, so a comparison that stopped short of
// the end would take one for the other. The first goes into the table's description; the second
// reaches only the base constructor, as an id the object still answers to.
constexpr Guid kCounterId{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
constexpr Guid kCounterOldId{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 6}};

// A small interface whose rows cover methods, property reads and writes, defaults, by-reference
// arguments and both sorts of failure. The handlers are lambdas without captures that receive the
// object as their first argument, so one table can serve all Counter objects. Being written inside
// a member function, they may touch the private fields.
class Counter : public TableDispatch {
 public:
  // The base receives *this before name_ and flag_ exist, so no handler may run through that
  // reference until construction has finished.
  Counter() : TableDispatch(Table(), *this, {kCounterOldId}) {}

  static const InterfaceTable<Counter>& Table() {
    using T = InterfaceTable<Counter>;
    // Built on the first call and kept for the life of the program. The language makes this
    // initialization happen once even if several threads arrive together, and the references
    // handed out stay valid.
    static const T table = [] {
      TypeDescription t;
      t.name = "Counter";
      t.guid = kCounterId;
      const auto int32 = TypeRef::Int32();
      const auto none = TypeRef::Void();
      // Name and Flag each have two rows with the same DISPID, 3 and 4, so the requested kind has
      // to choose between reading and writing. Join has DISPID 0, which the cases below call as
      // the default member. The order of the rows matters too: the description test looks them up
      // by index.
      return T(
          t,
          {
              T::Method("Times10", 1, {ParamInfo::OptionalByRef("Amount", int32, 1)}, int32, "",
                        [](Counter&, Call& c) { c.Return(c.Int(0) * 10); }),
              T::Method("Double", 2, {ParamInfo::ByRef("Value", int32)}, none, "",
                        [](Counter&, Call& c) { c.Int(0) *= 2; }),
              T::Get("Name", 3, TypeRef::String(), "",
                     [](Counter& self, Call& c) { c.Return(self.name_); }),
              T::Put("Name", 3, ParamInfo::ByRef("value", TypeRef::String()),
                     [](Counter& self, Call& c) { self.name_ = c.String(0); }),
              T::Get("Flag", 4, TypeRef::Bool(), "",
                     [](Counter& self, Call& c) { c.Return(self.flag_); }),
              T::Put("Flag", 4, ParamInfo::ByRef("value", TypeRef::Bool()),
                     [](Counter& self, Call& c) { self.flag_ = c.Bool(0); }),
              T::Method(
                  "Fail", 5, {}, none, "",
                  [](Counter&, Call&) { throw Error(9, "Counter", "Subscript out of range"); }),
              T::Method("Crash", 6, {}, none, "",
                        [](Counter&, Call&) { throw std::runtime_error("boom"); }),
              T::Method(
                  "Join", 0,
                  {ParamInfo::ByRef("Text", TypeRef::String()), ParamInfo::ByRef("Number", int32)},
                  TypeRef::String(), "",
                  [](Counter&, Call& c) { c.Return(c.String(0) + std::to_string(c.Int(1))); }),
          });
    }();
    return table;
  }

 private:
  // The case that reads property 3 expects this starting text.
  std::string name_ = "start";
  bool flag_ = false;
};

// A row is its description and its handler: one without a handler cannot be written
// (it does not compile), and a handler that is a null pointer fails where the table is
// made, naming the row, instead of answering "member not found" later.
static_assert(!std::is_constructible_v<Row<Counter>, MemberInfo>);
// A literal nullptr has a type of its own, so it can be refused at compile time. A null held in a
// function pointer variable has the same type as a real handler, and only a check at run time can
// find it; the next test covers that.
static_assert(!std::is_constructible_v<Row<Counter>, MemberInfo, std::nullptr_t>);
static_assert(std::is_constructible_v<Row<Counter>, MemberInfo, void (*)(Counter&, Call&)>);

TEST(TableDispatch, ARowNeedsItsHandler) {
  void (*none)(Counter&, Call&) = nullptr;
  try {
    Row<Counter> row(MemberInfo{"Flag", MemberKind::kPropertyPut, 4, {}, TypeRef::Void(), ""},
                     none);
    // Without this line a constructor that accepted the null pointer would let the test pass
    // without checking anything.
    FAIL() << "a row made without a handler";
  } catch (const std::logic_error& e) {
    // what() returns a C string, so the texts are compared here and not the pointers.
    EXPECT_STREQ(e.what(), "the row Flag has no handler");
  }
}

// The type library description is derived from the rows: every row is a member, in
// the rows' order, exactly as written.
TEST(TableDispatch, TheDescriptionIsTheRowsInOrder) {
  const InterfaceTable<Counter>& table = Counter::Table();
  const TypeDescription& type = table.Type();
  EXPECT_EQ(type.name, "Counter");
  EXPECT_EQ(type.guid, kCounterId);
  // Stops the test when the count is wrong, because the loop and the fixed indexes below would
  // otherwise read past the end of the members.
  ASSERT_EQ(type.members.size(), 9u);
  const std::vector<std::pair<std::string, MemberKind>> expected = {
      {"Times10", MemberKind::kMethod},   {"Double", MemberKind::kMethod},
      {"Name", MemberKind::kPropertyGet}, {"Name", MemberKind::kPropertyPut},
      {"Flag", MemberKind::kPropertyGet}, {"Flag", MemberKind::kPropertyPut},
      {"Fail", MemberKind::kMethod},      {"Crash", MemberKind::kMethod},
      {"Join", MemberKind::kMethod},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Agreement between description and row is not enough, since both could be wrong in the same
    // way. The literal names and kinds that follow pin the order independently.
    EXPECT_EQ(type.members[i], table.RowAt(i).Info());
    EXPECT_EQ(type.members[i].name, expected[i].first);
    EXPECT_EQ(type.members[i].kind, expected[i].second);
  }
  // Index 3 is the row that writes Name. T::Put is given neither a result type nor a help text, so
  // the description must supply Void and an empty help string itself.
  const MemberInfo& put = type.members[3];
  EXPECT_EQ(put.dispid, 3);
  ASSERT_EQ(put.params.size(), 1u);
  EXPECT_EQ(put.params[0].name, "value");
  EXPECT_TRUE(put.params[0].byRef);
  EXPECT_EQ(put.result, TypeRef::Void());
  EXPECT_EQ(put.helpString, "");
  const MemberInfo& times = type.members[0];
  ASSERT_EQ(times.params.size(), 1u);
  EXPECT_TRUE(times.params[0].optional);
  // This default is what makes Times10 return 10 when it is called without arguments.
  EXPECT_EQ(times.params[0].defaultValue, std::optional<int32_t>(1));
  EXPECT_EQ(times.result, TypeRef::Int32());
}

// One call and its expected outcome. The result is compared only when the status is kOk, so the
// Variant() in the failing rows is just a filler.
struct InvokeCase {
  std::string label;
  DispId id;
  uint16_t kind;
  std::vector<Variant> args;
  Status status;
  Variant result;
  // Zero-based index of the argument blamed for a failure, or -1 when none is. A wrong count
  // blames no single argument and so keeps -1, while a mismatch in the second argument gives 1.
  int32_t argError = -1;
};

TEST(TableDispatch, ChecksKindsCountsAndTypesBeforeCalling) {
  // Both bits together mean "call it or read it". Property 3 is not found with kMethod alone, but
  // with this mask it is read and gives "start".
  const uint16_t call = kMethod | kPropertyGet;
  // Arguments are converted to the declared type before the handler runs: true becomes -1, so
  // Times10 gives -10, and "3" gives 30. Text that is a number but too large for 32 bits is an
  // overflow, while text that is no number is a mismatch. Missing selects the default of an
  // optional parameter and is an error for a required one.
  const std::vector<InvokeCase> cases = {
      {"default taken when left out", 1, kMethod, {}, status::kOk, Variant(int32_t{10})},
      {"default taken for Missing",
       1,
       kMethod,
       {Variant::Missing()},
       status::kOk,
       Variant(int32_t{10})},
      {"given", 1, kMethod, {Variant(int32_t{4})}, status::kOk, Variant(int32_t{40})},
      {"text converted", 1, kMethod, {Variant("3")}, status::kOk, Variant(int32_t{30})},
      {"boolean converted", 1, kMethod, {Variant(true)}, status::kOk, Variant(int32_t{-10})},
      {"call-or-read reaches a method", 1, call, {}, status::kOk, Variant(int32_t{10})},
      {"text that is no number", 1, kMethod, {Variant("x")}, status::kTypeMismatch, Variant(), 0},
      {"number out of range", 1, kMethod, {Variant("9999999999")}, status::kOverflow, Variant(), 0},
      {"too many",
       1,
       kMethod,
       {Variant(int32_t{1}), Variant(int32_t{2})},
       status::kBadParamCount,
       Variant()},
      {"too few", 0, call, {Variant("a")}, status::kBadParamCount, Variant()},
      {"required one Missing",
       0,
       call,
       {Variant::Missing(), Variant(int32_t{1})},
       status::kParamNotOptional,
       Variant(),
       0},
      {"second one mismatched",
       0,
       call,
       {Variant("a"), Variant("b")},
       status::kTypeMismatch,
       Variant(),
       1},
      {"default member", 0, call, {Variant("a"), Variant(int32_t{2})}, status::kOk, Variant("a2")},
      {"object for a number",
       1,
       kMethod,
       {Variant(std::shared_ptr<Dispatch>())},
       status::kTypeMismatch,
       Variant(),
       0},
      {"put on a method",
       1,
       kPropertyPut,
       {Variant(int32_t{1})},
       status::kMemberNotFound,
       Variant()},
      {"method call of a property", 3, kMethod, {}, status::kMemberNotFound, Variant()},
      {"read a property", 3, call, {}, status::kOk, Variant("start")},
      {"put returns nothing", 3, kPropertyPut, {Variant("x")}, status::kOk, Variant()},
      {"no such DISPID", 99, call, {}, status::kMemberNotFound, Variant()},
      {"no kind at all", 1, 0, {}, status::kMemberNotFound, Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case, so the row that writes Name cannot change what another row
    // reads.
    auto counter = std::make_shared<Counter>();
    std::vector<Variant> args = c.args;
    // Starts with a value that no case expects. The property write must therefore replace it with
    // an empty Variant; leaving it alone would fail the comparison.
    Variant result = Variant("untouched");
    int32_t argError = -1;
    const Status got = counter->Invoke(c.id, c.kind, args, &result, nullptr, &argError);
    EXPECT_EQ(got, c.status) << StatusText(got);
    if (c.status == status::kOk) {
      EXPECT_EQ(result, c.result) << result.Describe();
    }
    // Checked for successful calls as well, which must leave no argument blamed.
    EXPECT_EQ(argError, c.argError);
  }
}

TEST(TableDispatch, FindsNamesWithoutRegardToCase) {
  Counter counter;
  const std::vector<std::pair<std::string, DispId>> names = {
      {"Times10", 1}, {"TIMES10", 1}, {"name", 3}, {"nAmE", 3}, {"join", 0}};
  for (const auto& [name, id] : names) {
    SCOPED_TRACE(name);
    // Not an id of any row, so a lookup that reports success without storing the id is noticed.
    DispId found = -7;
    EXPECT_EQ(counter.GetIdOfName(name, found), status::kOk);
    EXPECT_EQ(found, id);
  }
  DispId found = 5;
  // "Times1" is the beginning of a real name: a lookup must match the whole name, not a prefix.
  EXPECT_EQ(counter.GetIdOfName("Times1", found), status::kUnknownName);
  // A failed lookup has to overwrite the 5 set above, so a caller who ignores the status does not
  // go on with an old id.
  EXPECT_EQ(found, dispids::kUnknown);
  EXPECT_EQ(counter.GetIdOfName("", found), status::kUnknownName);
}

TEST(TableDispatch, PropertyPutThenGetRoundTrips) {
  auto counter = std::make_shared<Counter>();
  // An integer given to a boolean property: 5 is converted to true before the handler stores it,
  // and reading it back gives true, which is -1 as an automation boolean. The 5 itself is not
  // kept.
  std::vector<Variant> put = {Variant(int32_t{5})};
  ASSERT_EQ(InvokeByName(*counter, "flag", kPropertyPut, put, nullptr), status::kOk);
  std::vector<Variant> none;
  Variant flag;
  ASSERT_EQ(InvokeByName(*counter, "Flag", kPropertyGet, none, &flag), status::kOk);
  EXPECT_EQ(flag, Variant(true));
  EXPECT_EQ(flag.AutomationBool(), -1);
  // A name that cannot be resolved is reported as an unknown name, not as the missing member an
  // unknown DISPID gives.
  EXPECT_EQ(InvokeByName(*counter, "Nope", kMethod, none, &flag), status::kUnknownName);
}

TEST(TableDispatch, WritesByReferenceArgumentsBackInTheCallersType) {
  auto counter = std::make_shared<Counter>();
  int32_t number = 21;
  std::string text = "4";
  // Double changes its converted argument in place, and the runtime then stores the new value
  // through the reference: 21 becomes 42. The handler itself never sees the caller's variable.
  std::vector<Variant> args = {Variant::Ref(number)};
  ASSERT_EQ(counter->Invoke(2, kMethod, args, nullptr), status::kOk);
  EXPECT_EQ(number, 42);

  args = {Variant::Ref(text)};  // a text variable behind an integer argument
  ASSERT_EQ(counter->Invoke(2, kMethod, args, nullptr), status::kOk);
  // The text "4" was converted to 4, doubled to 8 and converted back, so the variable keeps its
  // string type.
  EXPECT_EQ(text, "8");

  args = {Variant(int32_t{3})};  // by value: nothing to write back, no failure
  EXPECT_EQ(counter->Invoke(2, kMethod, args, nullptr), status::kOk);
  EXPECT_EQ(args[0], Variant(int32_t{3}));

  // An unchanged by-reference argument keeps the caller's spelling.
  std::string spaced = " 5 ";
  args = {Variant::Ref(spaced)};
  // Times10 reads this text as 5 and does not change it. Writing back regardless would turn " 5 "
  // into "5".
  ASSERT_EQ(counter->Invoke(1, kMethod, args, nullptr), status::kOk);
  EXPECT_EQ(spaced, " 5 ");
}

TEST(TableDispatch, TurnsFailuresIntoErrorInfo) {
  struct FailureCase {
    DispId id;
    ErrorInfo expected;
  };
  // An Error keeps its own number, source and description. Another standard exception gets number
  // 440, the interface's name as its source and its what() text as the description.
  const std::vector<FailureCase> cases = {
      {5, {9, "Counter", "Subscript out of range"}},
      {6, {440, "Counter", "boom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto counter = std::make_shared<Counter>();
    std::vector<Variant> args;
    Variant result;
    ErrorInfo error;
    EXPECT_EQ(counter->Invoke(c.id, kMethod, args, &result, &error), status::kException);
    EXPECT_EQ(error.number, c.expected.number);
    EXPECT_EQ(error.source, c.expected.source);
    EXPECT_EQ(error.description, c.expected.description);
    // Result and error information are both optional: with null pointers the failure still comes
    // back as a status, and no exception reaches the caller.
    EXPECT_EQ(counter->Invoke(c.id, kMethod, args, nullptr, nullptr), status::kException);
  }
}

TEST(TableDispatch, AnswersToItsOwnAndEarlierIds) {
  auto counter = std::make_shared<Counter>();
  for (const Guid& id : {kCounterId, kCounterOldId, ids::kIDispatch, ids::kIUnknown}) {
    SCOPED_TRACE(id.ToString());
    std::shared_ptr<Dispatch> same;
    EXPECT_EQ(counter->QueryInterface(id, same), status::kOk);
    // Each id leads to the very same object, not to a copy or a wrapper.
    EXPECT_EQ(same, counter);
  }
  // Starts out pointing at an object, so the check below shows that a refused query clears the
  // caller's pointer.
  std::shared_ptr<Dispatch> other = counter;
  EXPECT_EQ(counter->QueryInterface(ids::kPlayerInterface, other), status::kNoInterface);
  EXPECT_EQ(other, nullptr);
  // Set to a non-zero value so that the failed Advise is seen to reset it to 0.
  uint32_t cookie = 9;
  EXPECT_EQ(counter->Advise(ids::kPlayerEvents, counter, cookie), status::kNoConnection);
  EXPECT_EQ(cookie, 0u);
}

}  // namespace
}  // namespace songvane::automation
