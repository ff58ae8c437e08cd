// Fuzzes the engine's load path: the input becomes a module file, which is loaded,
// described, played for a moment on the silent output, moved, stopped and freed.
// Besides the sanitizers, the harness checks what the control relies on: figures
// that are not negative, a name for every instrument and none beyond, handles that
// are refused once freed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine_abi/midas_api.h"

namespace {

std::string g_path;
constexpr int32_t kBufferMs = 200;

[[noreturn]] void Fail(const char* what, long value = 0) {
  fprintf(stderr, "engine_load_fuzzer: %s (%ld)\n", what, value);
  abort();
}

void WriteModule(const uint8_t* data, std::size_t size) {
  int fd = open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("cannot write the module file");
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write the module file");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// A cheap, input-derived choice so that moves differ between inputs.
uint32_t Mix(const uint8_t* data, std::size_t size) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size && i < 64; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Restarting the output makes it render a whole buffer ahead right away.
void RenderABuffer() {
  MIDASsuspend();
  MIDASresume();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void CheckStatus(int32_t play, int32_t length) {
  PlayStatusRecord status{};
  MIDASgetPlayStatus(play, &status);
  if (status.position < 0 || (length > 0 && status.position >= length))
    Fail("position outside the song", status.position);
  if (status.pattern < 0) Fail("negative pattern", status.pattern);
  if (status.row < 0) Fail("negative row", status.row);
  if (status.songLoopCount < 0) Fail("negative loop count", status.songLoopCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/songvane-fuzz-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) Fail("mkstemp");
  close(fd);
  g_path = pattern;
  atexit([] { unlink(g_path.c_str()); });

  MIDASstartup();
  MIDASsetOption(songvane::engine_options::kOutputMode, 1);  // silent output
  MIDASsetOption(songvane::engine_options::kMixRate, 22050);
  if (MIDASinit() != 1) Fail("the engine did not open on silent output");
  MIDASstartBackgroundPlay(0);
  MIDASsuspend();
  // A long buffer: each resume renders that much audio at once, so an input plays a
  // few hundred milliseconds without the harness waiting for them in real time.
  MIDASsetOption(songvane::engine_options::kMixBufLen, kBufferMs);
  MIDASresume();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  WriteModule(data, size);
  const int32_t module = MIDASloadModule(g_path.c_str());
  if (module < 0) Fail("negative module handle", module);
  if (module == 0) return 0;

  ModuleInfoRecord info{};
  if (MIDASgetModuleInfo(module, &info) != 1) Fail("no module info for a loaded module");
  if (info.songLength < 0 || info.numPatterns < 0 || info.numInstruments < 0 ||
      info.numChannels < 0)
    Fail("negative module figure");
  for (int32_t i = 0; i < info.numInstruments; ++i) {
    InstrumentInfoRecord instrument{};
    if (MIDASgetInstrumentInfo(module, i, &instrument) != 1)
      Fail("no name for an instrument in range", i);
  }
  for (int32_t outside : {-1, info.numInstruments}) {
    InstrumentInfoRecord instrument{};
    if (MIDASgetInstrumentInfo(module, outside, &instrument) == 1)
      Fail("a name for an instrument out of range", outside);
  }

  const int32_t play = MIDASplayModule(module, 1);
  if (play > 0) {
    RenderABuffer();
    CheckStatus(play, info.songLength);
    const uint32_t h = Mix(data, size);
    if (info.songLength > 0)
      MIDASsetPosition(play, static_cast<int32_t>(h % static_cast<uint32_t>(info.songLength)));
    MIDASsetMusicVolume(play, static_cast<int32_t>(h % 65));
    RenderABuffer();
    CheckStatus(play, info.songLength);
    MIDASstopModule(play);
    PlayStatusRecord stopped{};
    if (MIDASgetPlayStatus(play, &stopped) == 1) Fail("a stopped play still answers", play);
    if (MIDASsetPosition(play, 0) == 1) Fail("a stopped play still moves", play);
  }
  MIDASfreeModule(module);

  ModuleInfoRecord stale{};
  if (MIDASgetModuleInfo(module, &stale) == 1) Fail("a freed module still answers", module);
  if (MIDASplayModule(module, 1) > 0) Fail("a freed module still plays", module);
  return 0;
}
