// Conversions between variant types and writes through by-reference variants.
#include <gtest/gtest.h>

#include "songvane/automation.h"

namespace songvane::automation {
namespace {

// One conversion. The expected value counts only when the status is kOk; failing rows carry an
// empty Variant as filler.
struct ConversionCase {
  Variant from;
  VarType to;
  Status status;
  Variant expected;
};

TEST(Variant, ConvertsTheWayAutomationDoes) {
  // True is -1 as a number, and any non-zero number is true, so an automation boolean of 1 comes
  // out as -1 and not as 1. "2147483648" is one above INT32_MAX and overflows, whereas "12abc" is
  // no number at all. An empty Variant converts to 0 or to empty text, but empty text and Missing
  // do not convert to a number.
  const std::vector<ConversionCase> cases = {
      {Variant(true), VarType::kInt32, status::kOk, Variant(int32_t{-1})},
      {Variant(false), VarType::kInt32, status::kOk, Variant(int32_t{0})},
      {Variant(int32_t{7}), VarType::kBool, status::kOk, Variant(true)},
      {Variant(int32_t{0}), VarType::kBool, status::kOk, Variant(false)},
      {Variant::FromAutomationBool(1), VarType::kInt32, status::kOk, Variant(int32_t{-1})},
      {Variant(int32_t{-42}), VarType::kString, status::kOk, Variant("-42")},
      {Variant(true), VarType::kString, status::kOk, Variant("True")},
      {Variant(" 12 "), VarType::kInt32, status::kOk, Variant(int32_t{12})},
      {Variant("-2147483648"), VarType::kInt32, status::kOk, Variant(INT32_MIN)},
      {Variant("2147483648"), VarType::kInt32, status::kOverflow, Variant()},
      {Variant("12abc"), VarType::kInt32, status::kTypeMismatch, Variant()},
      {Variant(""), VarType::kInt32, status::kTypeMismatch, Variant()},
      {Variant("-"), VarType::kInt32, status::kTypeMismatch, Variant()},
      {Variant("false"), VarType::kBool, status::kOk, Variant(false)},
      {Variant("TRUE"), VarType::kBool, status::kOk, Variant(true)},
      {Variant("3"), VarType::kBool, status::kOk, Variant(true)},
      {Variant("yes"), VarType::kBool, status::kTypeMismatch, Variant()},
      {Variant(), VarType::kInt32, status::kOk, Variant(int32_t{0})},
      {Variant(), VarType::kString, status::kOk, Variant("")},
      {Variant(std::shared_ptr<Dispatch>()), VarType::kInt32, status::kTypeMismatch, Variant()},
      {Variant(int32_t{1}), VarType::kObject, status::kTypeMismatch, Variant()},
      {Variant::Missing(), VarType::kInt32, status::kTypeMismatch, Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.Describe() + " to type " + std::to_string(static_cast<int>(c.to)));
    Variant out;
    EXPECT_EQ(c.from.ChangeType(c.to, out), c.status);
    if (c.status == status::kOk) {
      EXPECT_EQ(out, c.expected) << out.Describe();
    }
  }
}

TEST(Variant, ByReferenceReadsAndWritesTheCallersVariable) {
  int32_t number = 5;
  // A boolean behind a reference is a 16-bit integer, not a C++ bool, so it can hold the -1 that
  // stands for true.
  int16_t flag = 0;
  std::string text = "a";
  // These variants refer to the locals above and must not outlive them. Their const covers the
  // variant itself, not the variable behind it, so WriteThrough still works on them.
  const Variant n = Variant::Ref(number);
  const Variant f = Variant::RefBool(flag);
  const Variant t = Variant::Ref(text);

  EXPECT_TRUE(n.IsByRef());
  EXPECT_EQ(n.Int32(), 5);
  number = 6;
  EXPECT_EQ(n.Int32(), 6);  // sees the variable, not a copy
  // Dereferencing takes a plain copy of the current value, which no longer follows the variable.
  EXPECT_EQ(n.Dereferenced(), Variant(int32_t{6}));
  EXPECT_FALSE(n.Dereferenced().IsByRef());

  // The variable's type decides: the text "17" is converted and stored as the number 17.
  EXPECT_EQ(n.WriteThrough(Variant("17")), status::kOk);
  EXPECT_EQ(number, 17);
  EXPECT_EQ(f.WriteThrough(Variant(int32_t{3})), status::kOk);
  EXPECT_EQ(flag, -1);  // a true written as an automation boolean
  EXPECT_EQ(t.WriteThrough(Variant(int32_t{9})), status::kOk);
  EXPECT_EQ(text, "9");

  EXPECT_EQ(n.WriteThrough(Variant("x")), status::kTypeMismatch);
  EXPECT_EQ(number, 17);  // a failed write leaves the variable alone
  // A variant that holds its own value has no variable to write to, and says so even though the
  // types agree.
  EXPECT_EQ(Variant(int32_t{1}).WriteThrough(Variant(int32_t{2})), status::kTypeMismatch);
}

TEST(Guid, PrintsAndParsesTheRegistryForm) {
  const std::string text = ids::kIDispatch.ToString();
  EXPECT_EQ(text, "00020400-0000-0000-C000-000000000046");
  EXPECT_EQ(Guid::Parse(text), ids::kIDispatch);
  // Parsing is more lenient than printing: it also accepts braces and lower-case digits, while
  // ToString gives upper case without braces.
  EXPECT_EQ(Guid::Parse("{b341fb20-14f3-4c72-83a6-728e63815f2f}"), ids::kLibrary);
  // In order: nothing at all, one digit too few, a letter where the first dash belongs, and a G,
  // which is no hexadecimal digit.
  for (const char* bad :
       {"", "B341FB20-14F3-4C72-83A6-728E63815F2", "B341FB20x14F3-4C72-83A6-728E63815F2F",
        "G341FB20-14F3-4C72-83A6-728E63815F2F"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Guid::Parse(bad).has_value());
  }
}

}  // namespace
}  // namespace songvane::automation
