// `songvane render` against `openmpt123 --render`, and `songvane play --silent` against
// openmpt123 playing into a sink that takes the audio at real-time pace, on modules from
// our generator: one file's render, a folder rendered with -j JOBS against openmpt123
// rendering the files one after the other, `info` of many files, and a timed play. Both
// programs run in the same run; the figures are printed with their ratios. Without
// openmpt123 on the PATH it says so and measures only songvane.
//
//   cli_vs_openmpt123 [--runs N] [--play-seconds S] [--jobs J] [--batch-files N]
//                     [--info-files N]
// JOBS defaults to the cores; the batch target is songvane's wall time <= openmpt123's
// one after the other / (0.8 x JOBS).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/module_writer.h"
#include "support/spawn_quietly.h"

namespace {

namespace fixtures = songvane::fixtures;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Usage {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long maxRssKb = 0;
  int exitCode = -1;
};

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, const std::string& configHome) {
  return songvane::testing::SpawnQuietly(args, stdoutFd, configHome);
}

Usage Wait(pid_t pid, Clock::time_point started) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Usage result;
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
  result.maxRssKb = usage.ru_maxrss;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Usage RunToEnd(const std::vector<std::string>& args, const std::string& configHome) {
  auto started = Clock::now();
  return Wait(Spawn(args, -1, configHome), started);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A shorter dense song for the folder: 8 channels, `patterns` patterns (about 7.7 s each).
fixtures::Song FolderSong(int patterns, int seed) {
  fixtures::Song song = fixtures::DenseSong();
  song.channels = 8;
  song.patterns.resize(static_cast<size_t>(patterns));
  song.orders.resize(static_cast<size_t>(patterns));
  for (auto& pattern : song.patterns) {
    std::vector<fixtures::Cell> cells;
    for (auto cell : pattern.cells) {
      if (cell.channel >= 8) continue;
      cell.note = static_cast<uint8_t>(37 + (cell.note + seed) % 36);
      cells.push_back(cell);
    }
    pattern.cells = cells;
  }
  return song;
}

// openmpt123 on each file in its own process, `jobs` at a time, the biggest first (what
// a user of the peer gets with xargs -P): a second yardstick for songvane's -j.
double PeerInParallel(std::vector<std::string> files, int jobs, const std::string& configHome) {
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return fs::file_size(a) > fs::file_size(b);
  });
  const auto started = Clock::now();
  size_t next = 0;
  int running = 0;
  while (next < files.size() || running > 0) {
    while (running < jobs && next < files.size()) {
      Spawn({"openmpt123", "--render", "--output-type", "wav", "--no-float", "--samplerate",
             "48000", "--filter", "8", "--force", "--quiet", files[next++]},
            -1, configHome);
      ++running;
    }
    int status = 0;
    if (::wait(&status) > 0) --running;
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reads a raw stream of 16-bit stereo frames at `rate` frames a second, as a sound card
// would, until told to stop.
void RealTimeSink(int fd, int rate, std::atomic<bool>& stop) {
  const double bytesPerSecond = rate * 4.0;
  auto started = Clock::now();
  double taken = 0;
  std::vector<char> buffer(4096);
  while (!stop) {
    double due = std::chrono::duration<double>(Clock::now() - started).count() * bytesPerSecond;
    if (taken + buffer.size() > due) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    taken += static_cast<double>(got);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int playSeconds = 20;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: %s [--runs N] [--play-seconds S] [--jobs J] [--batch-files N] [--info-files "
        "N]\nRenders and plays one module "
        "with songvane and openmpt123, side by side, and prints the ratios.\n",
        argv[0]);
    return 0;
  }
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int batchFiles = 0;  // 0: three per job
  int infoFiles = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--play-seconds") playSeconds = std::max(2, std::atoi(argv[i + 1]));
    if (option == "--jobs") jobs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--batch-files") batchFiles = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--info-files") infoFiles = std::max(1, std::atoi(argv[i + 1]));
  }
  if (batchFiles == 0) batchFiles = 3 * jobs;
  std::string pattern = (std::filesystem::temp_directory_path() / "songvane-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::string configHome = (folder / "config").string();
  fs::create_directories(folder / "config/songvane");
  // The same work for both: 48000 Hz, 16-bit stereo, libopenmpt's default filter, no
  // fade-out at the end of a timed play.
  std::ofstream(folder / "config/songvane/songvane.conf")
      << "[Playback]\nMixRate=48000\nFilterMode=0\nFadeoutTime=0\n";
  const std::string module = (folder / "bench.xm").string();
  if (!fixtures::WriteFile(module, fixtures::Format::kXm, fixtures::DenseSong())) {
    std::fprintf(stderr, "cannot write %s\n", module.c_str());
    return 1;
  }
  const bool havePeer = OnPath("openmpt123");
  std::printf("module: %s (16 channels, dense), songvane: %s\n", module.c_str(), SONGVANE_CLI);
  if (!havePeer) std::printf("openmpt123 is not installed: only songvane is measured\n");

  // --- one file's render: the same rate (48000 Hz) and interpolation (8-tap sinc) -----
  // Runs alternate, ours then the peer's, and ratios are taken pair by pair: on a shared
  // machine whose speed drifts, the median of the pairs is steadier than a ratio of medians.
  std::vector<double> ours, peers, pairSpeed, pairCpu;
  double songSeconds = 0;
  const std::string wav = (folder / "ours.wav").string();
  for (int run = 0; run < runs; ++run) {
    fs::remove(wav);
    Usage usage = RunToEnd(
        {SONGVANE_CLI, "render", "--interpolation", "sinc", "--rate", "48000", module, "-o", wav},
        configHome);
    if (usage.exitCode != 0) {
      std::fprintf(stderr, "songvane render failed (%d)\n", usage.exitCode);
      return 1;
    }
    songSeconds = (fs::file_size(wav) - 44) / (48000.0 * 4);
    ours.push_back(usage.wallSeconds);
    if (havePeer) {
      Usage peer =
          RunToEnd({"openmpt123", "--render", "--output-type", "wav", "--no-float", "--samplerate",
                    "48000", "--filter", "8", "--force", "--quiet", module},
                   configHome);
      if (peer.exitCode != 0) {
        std::fprintf(stderr, "openmpt123 --render failed (%d)\n", peer.exitCode);
        return 1;
      }
      peers.push_back(peer.wallSeconds);
      pairSpeed.push_back(peer.wallSeconds / usage.wallSeconds);
      pairCpu.push_back(peer.cpuSeconds / usage.cpuSeconds);
    }
  }
  const double ourSpeed = songSeconds / Median(ours);
  std::printf("render one file, median of %d: songvane %.3f s = %.0fx real time", runs,
              Median(ours), ourSpeed);
  if (havePeer) {
    const double peerSpeed = songSeconds / Median(peers);
    std::printf(
        ", openmpt123 %.3f s = %.0fx; speed ratio songvane/openmpt123 %.2f (target >= 1.05), "
        "median of the pairs %.2f (by CPU time %.2f)",
        Median(peers), peerSpeed, ourSpeed / peerSpeed, Median(pairSpeed), Median(pairCpu));
  }
  std::printf("  (song %.1f s)\n", songSeconds);

  // --- a folder: songvane -j JOBS against openmpt123 one file after the other ----------
  const fs::path songs = folder / "folder";
  fs::create_directories(songs);
  std::vector<std::string> files;
  for (int i = 0; i < batchFiles; ++i) {
    files.push_back((songs / ("song" + std::to_string(i) + ".xm")).string());
    fixtures::WriteFile(files.back(), fixtures::Format::kXm, FolderSong(1 + i % 3, i));
  }
  std::vector<double> oursBatch, peersBatch, peersParallel, pairBatch;
  for (int run = 0; run < runs; ++run) {
    fs::remove_all(folder / "out");
    fs::create_directories(folder / "out");
    std::vector<std::string> args = {
        SONGVANE_CLI, "render", "--interpolation",    "sinc", "--rate",
        "48000",      "-j",     std::to_string(jobs), "-O",   (folder / "out").string()};
    args.insert(args.end(), files.begin(), files.end());
    Usage usage = RunToEnd(args, configHome);
    if (usage.exitCode != 0) {
      std::fprintf(stderr, "songvane render -O failed (%d)\n", usage.exitCode);
      return 1;
    }
    oursBatch.push_back(usage.wallSeconds);
    if (havePeer) {
      std::vector<std::string> peerArgs = {"openmpt123", "--render",   "--output-type",
                                           "wav",        "--no-float", "--samplerate",
                                           "48000",      "--filter",   "8",
                                           "--force",    "--quiet"};
      peerArgs.insert(peerArgs.end(), files.begin(), files.end());
      Usage peer = RunToEnd(peerArgs, configHome);
      if (peer.exitCode != 0) {
        std::fprintf(stderr, "openmpt123 --render of the folder failed (%d)\n", peer.exitCode);
        return 1;
      }
      peersBatch.push_back(peer.wallSeconds);
      pairBatch.push_back(usage.wallSeconds / peer.wallSeconds);
      peersParallel.push_back(PeerInParallel(files, jobs, configHome));
    }
  }
  std::printf("render a folder of %d files, median of %d: songvane -j %d %.3f s", batchFiles, runs,
              jobs, Median(oursBatch));
  if (havePeer) {
    const double ratio = Median(oursBatch) / Median(peersBatch);
    std::printf(
        ", openmpt123 one after the other %.3f s; wall ratio %.3f (target <= %.3f = "
        "1/(0.8 x %d)), median of the pairs %.3f; parallel efficiency %.2f",
        Median(peersBatch), ratio, 1.0 / (0.8 * jobs), jobs, Median(pairBatch),
        Median(peersBatch) / (Median(oursBatch) * jobs));
    std::printf(
        "\n  openmpt123 once per file, %d at a time (as xargs -P): %.3f s, wall ratio %.3f to "
        "one after the other (parallel efficiency %.2f); songvane -j %d / that: %.2f",
        jobs, Median(peersParallel), Median(peersParallel) / Median(peersBatch),
        Median(peersBatch) / (Median(peersParallel) * jobs), jobs,
        Median(oursBatch) / Median(peersParallel));
  }
  std::printf("\n");

  // --- info of many files -----------------------------------------------------------------
  const fs::path many = folder / "many";
  fs::create_directories(many);
  std::vector<std::string> infoPaths;
  const fixtures::Format formats[] = {fixtures::Format::kXm, fixtures::Format::kIt,
                                      fixtures::Format::kS3m, fixtures::Format::kMod};
  const char* extensions[] = {".xm", ".it", ".s3m", ".mod"};
  for (int i = 0; i < infoFiles; ++i) {
    infoPaths.push_back((many / ("m" + std::to_string(i) + extensions[i % 4])).string());
    fixtures::WriteShortSong(infoPaths.back(), 4 + i % 9, 64, 6, 125, formats[i % 4]);
  }
  std::vector<double> oursInfo, peersInfo;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> args = {SONGVANE_CLI, "info", "--json"};
    args.insert(args.end(), infoPaths.begin(), infoPaths.end());
    Usage usage = RunToEnd(args, configHome);
    if (usage.exitCode != 0) {
      std::fprintf(stderr, "songvane info failed (%d)\n", usage.exitCode);
      return 1;
    }
    oursInfo.push_back(usage.wallSeconds);
    if (havePeer) {
      std::vector<std::string> peerArgs = {"openmpt123", "--info"};
      peerArgs.insert(peerArgs.end(), infoPaths.begin(), infoPaths.end());
      peersInfo.push_back(RunToEnd(peerArgs, configHome).wallSeconds);
    }
  }
  std::printf("info of %d files, median of %d: songvane %.3f s", infoFiles, runs, Median(oursInfo));
  if (havePeer)
    std::printf(", openmpt123 --info %.3f s; time ratio %.3f (target <= 0.5)", Median(peersInfo),
                Median(oursInfo) / Median(peersInfo));
  std::printf("\n");

  // --- play, side by side --------------------------------------------------------------
  auto started = Clock::now();
  pid_t ourPid = Spawn({SONGVANE_CLI, "play", "--silent", "--loop", "--duration",
                        std::to_string(playSeconds), module},
                       -1, configHome);
  pid_t peerPid = -1;
  int pipeFds[2] = {-1, -1};
  std::atomic<bool> stopSink{false};
  std::thread sink;
  if (havePeer && ::pipe(pipeFds) == 0) {
    peerPid = Spawn({"openmpt123", "--batch", "--stdout", "--no-float", "--samplerate", "48000",
                     "--repeat", "-1", "--quiet", module},
                    pipeFds[1], configHome);
    ::close(pipeFds[1]);
    sink = std::thread(RealTimeSink, pipeFds[0], 48000, std::ref(stopSink));
  }
  Usage ourPlay = Wait(ourPid, started);
  if (peerPid > 0) {
    // Both have had the same time: stop the peer when ours has ended.
    ::kill(peerPid, SIGTERM);
    Usage peerPlay = Wait(peerPid, started);
    stopSink = true;
    ::close(pipeFds[0]);
    sink.join();
    std::printf(
        "play %d s: songvane --silent %.2f%% of a core, %ld MB; openmpt123 into a real-time "
        "sink %.2f%%, %ld MB; ratio songvane/openmpt123 CPU %.2f\n",
        playSeconds, 100 * ourPlay.cpuSeconds / ourPlay.wallSeconds, ourPlay.maxRssKb / 1024,
        100 * peerPlay.cpuSeconds / peerPlay.wallSeconds, peerPlay.maxRssKb / 1024,
        (ourPlay.cpuSeconds / ourPlay.wallSeconds) / (peerPlay.cpuSeconds / peerPlay.wallSeconds));
  } else {
    std::printf("play %d s: songvane --silent %.2f%% of a core, %ld MB\n", playSeconds,
                100 * ourPlay.cpuSeconds / ourPlay.wallSeconds, ourPlay.maxRssKb / 1024);
  }
  fs::remove_all(folder);
  return 0;
}
