// The audio outputs measured on a private PulseAudio null sink, songvane and openmpt123
// side by side in one run, with the ratios printed:
//   - the audible-position error (reported row minus the row's click heard on the sink's
//     monitor, recorded at 1 ms): median and 95th percentile at 40, 100 and 500 ms
//     buffers, for the sound server output and SDL's, beside a minimal libpulse player
//     (reference_player.h) that shows the rig's own floor;
//   - a Play of a loaded module to its first frame at the sink;
//   - process start to the first frame at the sink, `songvane play` against openmpt123;
//   - peak RSS and CPU of playing on the sink, of silent play (openmpt123 writing to a
//     pipe read at real-time pace), of `info` (`openmpt123 --info`), and of the info of
//     a 32 MB module.
// Without pulseaudio/parec the sink figures are skipped; without openmpt123 only
// songvane is measured.
//
//   output_bench [--runs N] [--position-runs N] [--play-seconds S]
//                [--only positions|start|memory]
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "playback/click_track.h"
#include "reference_player.h"
#include "support/spawn_quietly.h"

namespace {

namespace fs = std::filesystem;
namespace fixtures = songvane::fixtures;
using namespace songvane::playback::testing;

struct Usage {
  double wallSeconds = 0, cpuSeconds = 0;
  long maxRssKb = 0;
  int exitCode = -1;
  int64_t startedNs = 0;
};

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, const std::string& configHome) {
  return songvane::testing::SpawnQuietly(args, stdoutFd, configHome);
}

Usage Wait(pid_t pid, int64_t startedNs) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Usage result;
  result.startedNs = startedNs;
  result.wallSeconds = static_cast<double>(SteadyNs() - startedNs) / 1e9;
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.maxRssKb = usage.ru_maxrss;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Peak RSS is taken by a small helper process (this program, run fresh with
// --measure) that starts the program and waits for it: a child forked from this large
// process would carry our own peak into its figure, since Linux keeps a process's
// peak across exec.
// With --measure-piped, the program's standard output is drained at the pace of
// 48 kHz 16-bit stereo, as a sound card would take it.
int MeasureMain(int argc, char** argv) {
  const bool piped = std::string(argv[1]) == "--measure-piped";
  const double seconds = std::atof(argv[2]);
  std::vector<std::string> args(argv + 3, argv + argc);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  int fds[2] = {-1, -1};
  if (piped && ::pipe(fds) != 0) return 1;
  const int64_t started = SteadyNs();
  const pid_t pid = Spawn(args, fds[1], config != nullptr ? config : "");
  if (piped) {
    ::close(fds[1]);
    std::vector<char> buffer(4096);
    double taken = 0;
    while (static_cast<double>(SteadyNs() - started) / 1e9 < seconds) {
      const double due = static_cast<double>(SteadyNs() - started) / 1e9 * 48000 * 4;
      if (taken + static_cast<double>(buffer.size()) > due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
      if (got <= 0) break;
      taken += static_cast<double>(got);
    }
    ::kill(pid, SIGTERM);
    ::close(fds[0]);
  } else if (seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(pid, SIGTERM);
  }
  const Usage u = Wait(pid, started);
  std::printf("%f %f %ld %d\n", u.wallSeconds, u.cpuSeconds, u.maxRssKb, u.exitCode);
  return 0;
}

Usage Measure(const std::vector<std::string>& args, const std::string& configHome, double seconds,
              bool piped = false) {
  std::vector<std::string> helper = {"/proc/self/exe", piped ? "--measure-piped" : "--measure",
                                     std::to_string(seconds)};
  helper.insert(helper.end(), args.begin(), args.end());
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = Spawn(helper, fds[1], configHome);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  Wait(pid, SteadyNs());
  Usage u;
  std::sscanf(out.c_str(), "%lf %lf %ld %d", &u.wallSeconds, &u.cpuSeconds, &u.maxRssKb,
              &u.exitCode);
  return u;
}

Usage Run(const std::vector<std::string>& args, const std::string& configHome) {
  return Measure(args, configHome, 0);
}

// Runs for `seconds`, then SIGTERM.
Usage RunFor(const std::vector<std::string>& args, const std::string& configHome, double seconds) {
  return Measure(args, configHome, seconds);
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

// About 32 MB of sample data in four instruments.
fixtures::Song BigSong() {
  fixtures::Song song = fixtures::ShortSong(4, 64, 6);
  song.instruments.clear();
  for (int i = 0; i < 4; ++i) {
    fixtures::Instrument instrument;
    instrument.name = instrument.sampleName = "big " + std::to_string(i + 1);
    instrument.pcm = fixtures::Noise(8 << 20, 60, static_cast<uint32_t>(i + 1));
    song.instruments.push_back(instrument);
  }
  return song;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void PrintRatio(const char* what, double ours, double peer, const char* unit, bool havePeer) {
  if (havePeer) {
    std::printf("  %-44s songvane %8.1f %s  openmpt123 %8.1f %s  ratio %.2f\n", what, ours, unit,
                peer, unit, ours / peer);
  } else {
    std::printf("  %-44s songvane %8.1f %s\n", what, ours, unit);
  }
}

// Reported minus heard (ms) of every row change but the first of each play.
struct Errors {
  std::vector<double> ms;
  void Add(const std::vector<RowChange>& changes, MonitorRecorder& monitor) {
    const std::vector<double> more = RowErrorsMs(changes, monitor.Clicks());
    ms.insert(ms.end(), more.begin(), more.end());
  }
  double Median() const { return Percentile(ms, 0.5); }
  double P95() const { return Percentile(ms, 0.95); }
};

std::vector<RowChange> PlayOnEngine(const std::string& module, int32_t mode, int32_t bufferMs,
                                    double seconds) {
  MIDASstartup();
  MIDASsetOption(songvane::engine_options::kOutputMode, mode);
  MIDASsetOption(songvane::engine_options::kMixRate, 48000);
  MIDASsetOption(songvane::engine_options::kMixBufLen, bufferMs);
  if (MIDASinit() != 1) return {};
  MIDASstartBackgroundPlay(0);
  const int32_t song = MIDASloadModule(module.c_str());
  const int32_t play = MIDASplayModule(song, 1);
  std::vector<RowChange> changes = PollRowChanges(play, seconds);
  MIDASstopModule(play);
  MIDASclose();
  return changes;
}

// Audible-position errors at 40, 100 and 500 ms buffers: the reference player, the
// sound server output and SDL2's, in turn on the same sink, `runs` plays of
// `seconds` each.
void MeasurePositions(MonitorRecorder& monitor, const std::string& module, int runs,
                      double seconds) {
  std::printf(
      "audible-position error, ms (reported row minus heard click; 120 ms rows; monitor "
      "recorded at 1 ms; %d plays of %.0f s each): median (95th percentile)\n",
      runs, seconds);
  for (const int32_t bufferMs : {40, 100, 500}) {
    Errors reference, server, sdl;
    for (int run = 0; run < runs; ++run) {
      ReferencePlayer player;
      reference.Add(player.Play(module, bufferMs, seconds), monitor);
      server.Add(PlayOnEngine(module, 0, bufferMs, seconds), monitor);
      sdl.Add(PlayOnEngine(module, 2, bufferMs, seconds), monitor);
    }
    std::printf("  %3d ms buffer: reference %+5.1f (%+5.1f), %zu rows\n", bufferMs,
                reference.Median(), reference.P95(), reference.ms.size());
    for (const auto& [name, e] :
         {std::pair<const char*, const Errors*>{"sound server", &server}, {"SDL2", &sdl}}) {
      std::printf(
          "                 %-12s %+5.1f (%+5.1f), %zu rows; against the reference: median "
          "%+5.1f, 95th %+5.1f\n",
          name, e->Median(), e->P95(), e->ms.size(), e->Median() - reference.Median(),
          e->P95() - reference.P95());
    }
  }
}

// Milliseconds from `fromNs` to the first click heard after it, NaN when none came.
// The monitor delivers a block of the sink's audio at once, so a click can seem to come
// a few milliseconds before it was played: clicks from 20 ms before `fromNs` count
// (the sink was silent for longer than that before each measurement).
double FirstClickAfterMs(MonitorRecorder& monitor, int64_t fromNs, double waitSeconds) {
  const int64_t end = fromNs + static_cast<int64_t>(waitSeconds * 1e9);
  while (SteadyNs() < end) {
    for (int64_t click : monitor.Clicks()) {
      if (click >= fromNs - 20000000) return static_cast<double>(click - fromNs) / 1e6;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return NAN;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]).rfind("--measure", 0) == 0) return MeasureMain(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--reference-play") {
    ReferencePlayer().Play(argv[2], 100, std::atof(argv[3]), false);
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
  int runs = 5;
  double playSeconds = 10;
  int positionRuns = 3;
  std::string only;  // "positions", "start" or "memory": one part of the run
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--play-seconds") playSeconds = std::max(2.0, std::atof(argv[i + 1]));
    if (option == "--only") only = argv[i + 1];
    if (option == "--position-runs") positionRuns = std::max(1, std::atoi(argv[i + 1]));
  }
  std::string pattern =
      (std::filesystem::temp_directory_path() / "songvane-output-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::string configHome = (folder / "config").string();
  fs::create_directories(folder / "config/songvane");
  std::ofstream(folder / "config/songvane/songvane.conf")
      << "[Playback]\nOutputMode=0\nMixRate=48000\nFilterMode=0\nFadeoutTime=0\n";
  const std::string clicks = (folder / "clicks.mod").string();
  const std::string dense = (folder / "dense.xm").string();
  const std::string big = (folder / "big.xm").string();
  if (!fixtures::WriteFile(clicks, fixtures::Format::kMod, fixtures::ClickTrack(16)) ||
      !fixtures::WriteFile(dense, fixtures::Format::kXm, fixtures::DenseSong()) ||
      !fixtures::WriteFile(big, fixtures::Format::kXm, BigSong())) {
    std::fprintf(stderr, "cannot write the modules in %s\n", folder.c_str());
    return 1;
  }
  const bool havePeer = OnPath("openmpt123");
  std::printf("songvane: %s; openmpt123: %s\n", SONGVANE_CLI, havePeer ? "yes" : "not installed");

  NullSinkServer server;
  std::string whyNot;
  MonitorRecorder monitor;
  const bool sink = server.Start(whyNot) && monitor.Start(server, 1);
  if (!sink) std::printf("no null sink (%s): the sink figures are skipped\n", whyNot.c_str());

  const auto part = [&](const char* name) { return only.empty() || only == name; };
  if (sink && part("positions")) MeasurePositions(monitor, clicks, positionRuns, 8.0);
  if (sink && part("start")) {
    // A Play of a loaded module on an open, idle engine, to its first click at the sink.
    MIDASstartup();
    MIDASsetOption(songvane::engine_options::kOutputMode, 0);
    MIDASsetOption(songvane::engine_options::kMixBufLen, 100);
    std::vector<double> delays;
    if (MIDASinit() == 1) {
      MIDASstartBackgroundPlay(0);
      const int32_t song = MIDASloadModule(clicks.c_str());
      for (int run = 0; run < 2 * runs; ++run) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int64_t at = SteadyNs();
        const int32_t play = MIDASplayModule(song, 1);
        delays.push_back(FirstClickAfterMs(monitor, at, 2.0));
        MIDASstopModule(play);
      }
      MIDASclose();
      std::printf(
          "Play to first frame at the sink (100 ms buffer): median %.1f ms, worst %.1f ms\n",
          Median(delays), Percentile(delays, 1.0));
    }

    // Process start to first frame at the sink.
    std::vector<double> ours, peers;
    for (int run = 0; run < runs; ++run) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      int64_t at = SteadyNs();
      pid_t pid = Spawn({SONGVANE_CLI, "play", "--duration", "1", clicks}, -1, configHome);
      ours.push_back(FirstClickAfterMs(monitor, at, 3.0));
      Wait(pid, at);
      if (!havePeer) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      at = SteadyNs();
      pid = Spawn({"openmpt123", "--quiet", "--batch", "--end-time", "1", clicks}, -1, configHome);
      peers.push_back(FirstClickAfterMs(monitor, at, 3.0));
      Wait(pid, at);
    }
    std::printf("process start to first frame at the sink, median of %d:\n", runs);
    PrintRatio("play", Median(ours), havePeer ? Median(peers) : 0, "ms", havePeer);
  }

  std::error_code ignored;
  if (!part("memory")) {
    fs::remove_all(folder, ignored);
    return 0;
  }
  std::printf("peak RSS and CPU (%.0f s of the dense song):\n", playSeconds);
  if (sink) {
    const std::string seconds = std::to_string(static_cast<int>(playSeconds));
    const Usage ours =
        Run({SONGVANE_CLI, "play", "--loop", "--duration", seconds, dense}, configHome);
    Usage peer{};
    if (havePeer) {
      peer = RunFor({"openmpt123", "--quiet", "--batch", "--repeat", "-1", dense}, configHome,
                    playSeconds);
    }
    PrintRatio("play on the sink, peak RSS", ours.maxRssKb / 1024.0, peer.maxRssKb / 1024.0, "MB",
               havePeer);
    PrintRatio("play on the sink, CPU % of a core", 100 * ours.cpuSeconds / ours.wallSeconds,
               havePeer ? 100 * peer.cpuSeconds / peer.wallSeconds : 0, "% ", havePeer);
    // The least a player with the same libraries does on the same sink (100 ms buffer).
    const Usage least =
        Run({"/proc/self/exe", "--reference-play", dense, std::to_string(playSeconds)}, configHome);
    PrintRatio("  minimal libpulse player, CPU % of a core",
               100 * least.cpuSeconds / least.wallSeconds,
               havePeer ? 100 * peer.cpuSeconds / peer.wallSeconds : 0, "% ", havePeer);
  }
  {
    const std::string seconds = std::to_string(static_cast<int>(playSeconds));
    const Usage ours =
        Run({SONGVANE_CLI, "play", "--silent", "--loop", "--duration", seconds, dense}, configHome);
    Usage peer{};
    if (havePeer) {
      // openmpt123 writing raw audio into a pipe drained at real-time pace: its silent play.
      peer = Measure({"openmpt123", "--batch", "--stdout", "--no-float", "--samplerate", "48000",
                      "--repeat", "-1", "--quiet", dense},
                     configHome, playSeconds, true);
    }
    PrintRatio("play --silent (peer: --stdout), peak RSS", ours.maxRssKb / 1024.0,
               peer.maxRssKb / 1024.0, "MB", havePeer);
  }
  for (const auto& [what, file] :
       {std::pair<const char*, std::string>{"info, peak RSS", dense},
        std::pair<const char*, std::string>{"info of a 32 MB module, peak RSS", big}}) {
    std::vector<double> ours, peers;
    for (int run = 0; run < runs; ++run) {
      ours.push_back(Run({SONGVANE_CLI, "info", file}, configHome).maxRssKb / 1024.0);
      if (havePeer)
        peers.push_back(Run({"openmpt123", "--info", file}, configHome).maxRssKb / 1024.0);
    }
    PrintRatio(what, Median(ours), havePeer ? Median(peers) : 0, "MB", havePeer);
  }
  std::printf("  (32 MB module: %.1f MB on disk)\n",
              static_cast<double>(fs::file_size(big)) / 1048576);
  fs::remove_all(folder, ignored);
  return 0;
}
