// The public SettingsFile: one key at a time over the settings file, through the
// standard Helper's locked read-change-write.
#include <array>

#include "companions/settings_file.h"
#include "companions/standard_helper.h"
#include "songvane/error.h"
#include "songvane/settings.h"

namespace songvane {

namespace {

// Every call that reads or writes a value opens its own helper, so SettingsFile itself holds
// nothing but the path.
std::unique_ptr<companions::StandardHelper> OpenHelper(const std::string& path,
                                                       std::vector<std::string>* warnings) {
  companions::StandardHelper::Options options;
  options.path = path;
  // A host reading its settings is told nothing on stderr; a malformed value reads as
  // its default, as everywhere.
  options.warn = [warnings](const std::string& w) {
    // With a null list the warnings are dropped. A list that is given must outlive the helper,
    // which keeps this pointer in its callback.
    if (warnings) warnings->push_back(w);
  };
  return std::make_unique<companions::StandardHelper>(std::move(options));
}

bool IsLoadPath(const std::string& key) { return key == songvane::kLoadPathKey; }

// `source` names the public method in the error, so the caller sees which call refused the key.
void CheckKey(const std::string& key, const char* source) {
  if (FindIntegerKey(key) == nullptr && !IsLoadPath(key)) throw OutOfRangeError(source);
}

}  // namespace

SettingsFile::SettingsFile(std::string path)
    : path_(path.empty() ? songvane::DefaultSettingsPath() : std::move(path)) {}
SettingsFile::~SettingsFile() = default;

const std::string& SettingsFile::Path() const noexcept { return path_; }

std::vector<SettingInfo> SettingsFile::Keys() {
  std::vector<SettingInfo> keys;
  // A default-constructed Settings supplies the defaults, so they are not repeated in the key
  // table.
  const songvane::Settings defaults;
  for (const auto& key : songvane::IntegerKeys()) {
    keys.push_back(
        {key.name, std::to_string(defaults.*key.member), songvane::AllowedText(key), key.meaning});
  }
  keys.push_back({songvane::kLoadPathKey, "", "a folder", "the folder of the last files chosen"});
  return keys;
}

std::string SettingsFile::Get(const std::string& key) const {
  CheckKey(key, "SettingsFile.Get");
  const auto helper = OpenHelper(path_, nullptr);
  if (const auto* integer = FindIntegerKey(key))
    return std::to_string(helper->Current().*integer->member);
  return helper->Current().LoadPath;
}

// LoadPath is refused along with unknown names, since only table keys have an integer member.
int32_t SettingsFile::GetInt(const std::string& key) const {
  const auto* integer = FindIntegerKey(key);
  if (integer == nullptr) throw OutOfRangeError("SettingsFile.GetInt");
  // The temporary helper lives until the end of this statement, and the integer is copied out
  // before it goes.
  return OpenHelper(path_, nullptr)->Current().*integer->member;
}

std::vector<std::pair<std::string, std::string>> SettingsFile::All() const {
  const auto helper = OpenHelper(path_, nullptr);
  // This refers into the helper, so `helper` must stay alive until the last value is copied. Using
  // one helper for the whole list also avoids opening the file anew for each key.
  const songvane::Settings& current = helper->Current();
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& key : songvane::IntegerKeys())
    all.emplace_back(key.name, std::to_string(current.*key.member));
  all.emplace_back(songvane::kLoadPathKey, current.LoadPath);
  return all;
}

// Changes one field in a copy of the current settings and saves the whole copy, so the other keys
// go along with the values just read. A refused value throws before Save, which leaves the file
// alone.
void SettingsFile::Set(const std::string& key, const std::string& value) {
  CheckKey(key, "SettingsFile.Set");
  const auto helper = OpenHelper(path_, nullptr);
  songvane::Settings next = helper->Current();
  if (const auto* integer = FindIntegerKey(key)) {
    const auto parsed = songvane::ParseInteger(value);
    // The parse result is tested before it is dereferenced. Setting Volume to "65" parses but
    // fails the range, and the error reads "Volume takes 0 to 64, not '65'".
    if (!parsed || !songvane::IsAllowed(*integer, *parsed)) {
      throw Error(errors::kInvalidValue, "SettingsFile.Set",
                  key + " takes " + songvane::AllowedText(*integer) + ", not '" + value + "'");
    }
    next.*integer->member = *parsed;
  } else {
    // One line in the file: a line break would end the value there.
    if (value.find_first_of("\r\n") != std::string::npos) {
      throw Error(errors::kInvalidValue, "SettingsFile.Set", key + " takes one line");
    }
    next.LoadPath = value;
  }
  helper->Save(next);  // Error 57 when it cannot be written
}

void SettingsFile::SetInt(const std::string& key, int32_t value) {
  // Set would accept the number's text as a folder name, so LoadPath has to be stopped here.
  // Unknown keys and values out of range are left to Set, whose errors carry the name
  // "SettingsFile.Set".
  if (IsLoadPath(key)) throw OutOfRangeError("SettingsFile.SetInt");
  Set(key, std::to_string(value));
}

}  // namespace songvane
