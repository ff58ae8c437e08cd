// Fuzzes the text routines: placeholder filling, path splitting and the settings
// file parser. Each input feeds all three.
//
// Input layout: chunks separated by 0x01. For the placeholder routine the first
// chunk is the text and every further chunk a value: a chunk that starts with 0x02
// is an integer (the next four bytes, little-endian), any other a string. The path
// routines and the settings parser take the whole input as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "songvane/error.h"
#include "text_oracle.h"
#include "tools/format.h"
#include "tools/paths.h"

#if __has_include("companions/settings_file.h")
#include "settings_target.h"
#define SONGVANE_FUZZ_SETTINGS 1
#endif

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "text_fuzzer: %s\n%s\n", what, detail.c_str());
  abort();
}

songvane::ValueList SplitValues(std::string_view data, std::string& text) {
  songvane::ValueList values;
  std::size_t start = 0;
  bool first = true;
  while (start <= data.size()) {
    std::size_t end = data.find('\x01', start);
    if (end == std::string_view::npos) end = data.size();
    std::string_view chunk = data.substr(start, end - start);
    if (first) {
      text.assign(chunk);
      first = false;
    } else if (!chunk.empty() && chunk[0] == '\x02') {
      uint32_t raw = 0;
      for (std::size_t i = 1; i < chunk.size() && i <= 4; ++i)
        raw |= static_cast<uint32_t>(static_cast<unsigned char>(chunk[i])) << (8 * (i - 1));
      values.emplace_back(static_cast<int32_t>(raw));
    } else {
      values.emplace_back(std::string(chunk));
    }
    start = end + 1;
  }
  return values;
}

void CheckFormat(std::string_view data) {
  std::string text;
  songvane::ValueList values = SplitValues(data, text);
  const auto expected = songvane::fuzz::ReferenceFormat(text, values);
  std::string got;
  try {
    got = songvane::tools::AfxFormatString(text, values);
  } catch (const songvane::Error& e) {
    if (expected.tooMany && e.Number() == songvane::errors::kTooManyItems) return;
    if (expected.mayOverflow && e.Number() == songvane::errors::kOverflow) return;
    Fail("AfxFormatString threw unexpectedly", e.Description());
  }
  if (expected.tooMany) Fail("AfxFormatString accepted more than 99 values", text);
  if (expected.mayOverflow) return;  // near the 16-bit limit either outcome is allowed
  if (got != expected.text)
    Fail("AfxFormatString differs from the reference",
         "text: " + text + "\ngot: " + got + "\nexpected: " + expected.text);
}

void CheckPaths(std::string_view data) {
  const std::string path(data);
  const std::string folder = songvane::tools::ExtractPath(path);
  const std::string name = songvane::tools::ExtractFileName(path);
  const std::size_t slash = path.rfind('/');
  const std::string expectedFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string expectedName = slash == std::string::npos ? "" : path.substr(slash + 1);
  if (folder != expectedFolder) Fail("ExtractPath", path + " -> " + folder);
  if (name != expectedName) Fail("ExtractFileName", path + " -> " + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckFormat(input);
  CheckPaths(input);
#ifdef SONGVANE_FUZZ_SETTINGS
  songvane::fuzz::CheckSettings(input);
#endif
  return 0;
}
