// songvane config list | get KEY | set KEY VALUE | path
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "songvane/error.h"
#include "songvane/standard_helper.h"

namespace songvane::cli {

namespace {

// The warning callback holds its own copy of the console, so it does not depend on the caller's
// reference for as long as the helper lives.
std::shared_ptr<StandardHelper> ReadHelper(const Console& console) {
  StandardHelper::Options options;
  options.warn = [console](const std::string& warning) { PrintWarning(console, warning); };
  return MakeStandardHelper(std::move(options));
}

bool IsKnownKey(const std::string& key) {
  return FindIntegerKey(key) != nullptr || key == kLoadPathKey;
}

std::string KnownKeys() {
  std::string keys;
  for (const auto& key : IntegerKeys()) keys += std::string(key.name) + ", ";
  return keys + kLoadPathKey;
}

// Any key that is not an integer key yields LoadPath, so callers must check IsKnownKey first. In
// the member access, `->` binds tighter than `.*`: the key entry supplies a pointer to member,
// which is then applied to `settings`.
std::string ValueOf(const Settings& settings, const std::string& key) {
  if (const auto* integer = FindIntegerKey(key)) return std::to_string(settings.*integer->member);
  return settings.LoadPath;
}

int List(const Console& console) {
  auto helper = ReadHelper(console);
  const Settings& settings = helper->Current();
  for (const auto& key : IntegerKeys())
    std::cout << key.name << "=" << settings.*key.member << "\n";
  std::cout << kLoadPathKey << "=" << settings.LoadPath << "\n";
  // Folders are numbered from 1 in the output, so Folders[0] is printed with the suffix 1. List
  // alone shows them: IsKnownKey does not accept these names, so get and set refuse them.
  for (size_t i = 0; i < settings.Folders.size(); ++i)
    std::cout << songvane::kFolderKeyPrefix << i + 1 << "=" << settings.Folders[i] << "\n";
  return kExitOk;
}

// The key is checked before a helper is made, so an unknown one ends with a usage error without
// loading the settings.
int Get(const Console& console, const std::string& key) {
  if (!IsKnownKey(key)) {
    PrintError(console, "unknown key \"" + key + "\" (known: " + KnownKeys() + ")");
    return kExitUsage;
  }
  auto helper = ReadHelper(console);
  std::cout << ValueOf(helper->Current(), key) << "\n";
  return kExitOk;
}

int Set(const Console& console, const std::string& key, const std::string& value) {
  if (!IsKnownKey(key)) {
    PrintError(console, "unknown key \"" + key + "\" (known: " + KnownKeys() + ")");
    return kExitUsage;
  }
  auto helper = ReadHelper(console);
  // Works on a full copy, so saving one changed key carries all the other settings along, and a
  // rejected value leaves the helper's current settings untouched.
  Settings settings = helper->Current();
  if (const auto* integer = FindIntegerKey(key)) {
    auto number = ParseInteger(value);
    // The order matters: `number` may be empty, and it is dereferenced only once the first test
    // has passed.
    if (!number || !IsAllowed(*integer, *number)) {
      PrintError(console, key + " takes " + AllowedText(*integer) + ", not \"" + value + "\"");
      return kExitUsage;
    }
    settings.*integer->member = *number;
  } else {
    // The only known key that is not an integer is the load path; its text is stored as given,
    // without a check.
    settings.LoadPath = value;
  }
  // Only Error is turned into an exit code here; other exceptions pass through to the caller.
  try {
    helper->Save(settings);
  } catch (const Error& error) {
    PrintError(console, error.Description() + " (the old settings file is kept)");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void AddConfigCommand(CLI::App& app, CommandContext& context) {
  CLI::App* config = app.add_subcommand(
      "config", "Show or change the playback settings (" + DefaultSettingsPath() + ")");
  // Exactly one subcommand must be given; a bare `config` is a command-line error.
  config->require_subcommand(1);
  config->footer("Keys: " + KnownKeys() +
                 ".\nA player that runs picks up a change within a fraction of a second.\n\n"
                 "Exit codes: 0 done; 1 the settings file could not be written (the old one is\n"
                 "kept); 2 an unknown key, a value out of range or a wrong command line.");

  config->add_subcommand("list", "Print every setting as KEY=VALUE")->callback([&context] {
    context.exitCode = List(context.console);
  });

  // `get` and `set` share the `key` string, which works because only one of them can be chosen per
  // run. Both strings are on the heap since the options are filled in and the callbacks run after
  // this function returns.
  auto key = std::make_shared<std::string>();
  auto value = std::make_shared<std::string>();
  CLI::App* get = config->add_subcommand("get", "Print the value of one setting");
  get->add_option("KEY", *key, "The setting's name, e.g. Volume")->required();
  get->callback([&context, key] { context.exitCode = Get(context.console, *key); });

  CLI::App* set = config->add_subcommand("set", "Change one setting and save it");
  set->add_option("KEY", *key, "The setting's name, e.g. Volume")->required();
  set->add_option("VALUE", *value, "The new value")->required();
  set->callback([&context, key, value] { context.exitCode = Set(context.console, *key, *value); });

  // Leaves exitCode alone, so the result stays at its initial kExitOk. It prints the path without
  // creating a helper.
  config->add_subcommand("path", "Print where the settings file is")->callback([] {
    std::cout << DefaultSettingsPath() << "\n";
  });
}

}  // namespace songvane::cli
