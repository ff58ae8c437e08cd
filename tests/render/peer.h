// openmpt123 as a peer: what it reports about a module and how long its render is.
// Every helper reports "absent" when openmpt123 is not installed, so callers skip.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace songvane::testing {

inline bool HavePeer() { return std::system("command -v openmpt123 >/dev/null 2>&1") == 0; }

inline std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

struct PeerInfo {
  int64_t durationMs = -1;
  int subsongs = -1;
};

// "Duration...: 00:03.840" and "Subsongs...: 2" of `openmpt123 --info`.
inline PeerInfo PeerInfoOf(const std::string& module, int subsong) {
  const std::string out =
      Run("openmpt123 --info --subsong " + std::to_string(subsong) + " '" + module + "' 2>&1");
  PeerInfo info;
  if (auto at = out.find("Duration"); at != std::string::npos) {
    at = out.find(": ", at);
    int minutes = 0, seconds = 0, ms = 0;
    if (std::sscanf(out.c_str() + at + 2, "%d:%d.%d", &minutes, &seconds, &ms) == 3)
      info.durationMs = (minutes * 60 + seconds) * 1000 + ms;
  }
  if (auto at = out.find("Subsongs"); at != std::string::npos) {
    at = out.find(": ", at);
    info.subsongs = std::atoi(out.c_str() + at + 2);
  }
  return info;
}

// Frames of `openmpt123 --render` of one subsong at `rate` (a float WAV it writes
// beside the module), -1 when it failed.
inline int64_t PeerRenderFrames(const std::string& module, int subsong, int rate) {
  const std::string wav = module + ".wav";
  Run("openmpt123 --quiet --render --force --output-type wav --samplerate " + std::to_string(rate) +
      " --subsong " + std::to_string(subsong) + " '" + module + "' >/dev/null 2>&1");
  std::ifstream in(wav, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  std::remove(wav.c_str());
  uint16_t channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size;
    std::memcpy(&size, b.data() + at + 4, 4);
    const std::string id(b.data() + at, 4);
    if (id == "fmt " && at + 24 <= b.size()) {
      std::memcpy(&channels, b.data() + at + 10, 2);
      std::memcpy(&bits, b.data() + at + 22, 2);
    }
    if (id == "data" && channels > 0 && bits > 0) return size / (channels * bits / 8);
    at += 8 + size + (size & 1);
  }
  return -1;
}

}  // namespace songvane::testing
