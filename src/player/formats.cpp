// The formats the engine reads, asked once: the list does not change while a process
// runs.
#include "songvane/formats.h"

#include <algorithm>
#include <cctype>

#include "binding/song_binding.h"

namespace songvane {

namespace {

std::vector<std::string> AskTheEngine() {
  std::vector<std::string> extensions;
  try {
    extensions = binding::ModuleExtensions();
  } catch (...) {
    // An engine that cannot be loaded or does not tell: the formats every one reads.
  }
  if (extensions.empty()) extensions = {"xm", "it", "s3m", "mod"};
  return extensions;
}

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<std::string> ModuleExtensions() {
  static const std::vector<std::string> extensions = AskTheEngine();
  return extensions;
}

bool HasModuleExtension(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return false;
  const std::string suffix = Lowercase(path.substr(dot + 1));
  const std::vector<std::string> extensions = ModuleExtensions();
  return std::find(extensions.begin(), extensions.end(), suffix) != extensions.end();
}

}  // namespace songvane
