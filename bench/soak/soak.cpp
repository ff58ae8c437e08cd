// The soak run: drives one Player through load, play, seek, pause, play and stop on
// the real engine's silent output, 10,000 times by default, with the engine closed
// and opened again on every other load and a configuration change now and then.
// Prints peak and current resident memory, threads and open file descriptors before
// the first round, after a warm-up, every few thousand rounds and at the end, and
// says whether threads, descriptors and memory stayed flat.
//
//   songvane_soak [ROUNDS]
//
// Exit status 0 when everything stayed flat and every load succeeded, else 1.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "companions/recording_message_service.h"
#include "fixtures/module_writer.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "support/player_harness.h"

namespace {

namespace fx = songvane::fixtures;

struct Sample {
  long peakKb = 0;
  long rssKb = 0;
  long threads = 0;
  long fds = 0;
};

long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    --count;  // the one opendir holds
  }
  return count;
}

Sample Measure() {
  return {StatusField("VmHWM"), StatusField("VmRSS"), StatusField("Threads"), OpenDescriptors()};
}

void Print(const char* when, long round, const Sample& s, long playingThreads) {
  printf(
      "%-10s round %6ld  peak RSS %7ld KiB  RSS %7ld KiB  threads %3ld (%ld while playing)  "
      "open fds %3ld\n",
      when, round, s.peakKb, s.rssKb, s.threads, playingThreads, s.fds);
  fflush(stdout);
}

// One song per format, eight short positions each.
std::vector<std::string> WriteSongs(const std::string& folder) {
  const std::pair<const char*, fx::Format> formats[] = {{"soak.xm", fx::Format::kXm},
                                                        {"soak.it", fx::Format::kIt},
                                                        {"soak.s3m", fx::Format::kS3m},
                                                        {"soak.mod", fx::Format::kMod}};
  std::vector<std::string> paths;
  for (const auto& [name, format] : formats) {
    const std::string path = folder + "/" + name;
    if (!fx::WriteFile(path, format, fx::ShortSong(8, 8))) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: %s [rounds]\nLoads, plays and closes songs for that many rounds "
        "(10000 by default) and prints memory, threads and open files.\n",
        argv[0]);
    return 0;
  }
  const long rounds = argc > 1 ? std::atol(argv[1]) : 10000;
  const long warmUp = rounds < 1000 ? rounds / 10 : 100;
  std::string pattern = (std::filesystem::temp_directory_path() / "songvane-soak-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  const auto songs = WriteSongs(folder);

  auto site = std::make_shared<songvane::HeadlessSite>(songvane::HeadlessSite::Clock::kReal);
  auto helper = std::make_shared<songvane::MemoryHelper>();
  helper->SetOutputMode(1);  // silent output
  helper->SetMixBufLen(20);
  helper->SetFadeoutTime(0);
  auto messages = std::make_shared<songvane::companions::RecordingMessageService>();
  songvane::ComponentRegistry registry;
  registry.Register<songvane::Helper>(songvane::class_names::kHelper, [&] { return helper; });
  registry.Register<songvane::MessageService>(songvane::class_names::kMessageService,
                                              [&] { return messages; });
  songvane::support::RegisterNoFileCompanions(registry);

  const Sample before = Measure();
  Print("before", 0, before, 0);
  Sample warm;
  long failedLoads = 0;
  long notPlaying = 0;
  long playingThreads = 0;  // while a song plays, at the rounds that are printed
  const auto start = std::chrono::steady_clock::now();
  {
    songvane::Player player(site, registry);
    for (long round = 1; round <= rounds; ++round) {
      // Every other load closes and reopens the engine (its thread and output).
      player.SetUnloadEngineOnClose(round % 2 == 0);
      site->ClearPropertyChanges();  // the notices of earlier rounds are not wanted
      if (!player.Load(songs[static_cast<size_t>(round) % songs.size()])) ++failedLoads;
      if (!player.IsPlaying()) ++notPlaying;
      if (round == warmUp || round % 2000 == 0 || round == rounds)
        playingThreads = StatusField("Threads");
      site->RunFor(1);
      player.SetPosition(1 + static_cast<int32_t>(round % 8));
      player.FastForward(2);
      player.Rewind(1);
      player.Pause();
      site->RunFor(1);
      player.Play();
      player.StopPlay();
      if (round % 250 == 0) {
        // A configuration change: a new buffer length retunes, a new rate reloads.
        helper->SetMixBufLen(round % 500 == 0 ? 20 : 30);
        if (round % 1000 == 0) helper->SetMixRate(helper->MixRate() == 44100 ? 48000 : 44100);
        helper->RaiseConfigChanged();
      }
      if (round % 100 == 0) player.CloseModule();
      if (round == warmUp) {
        warm = Measure();
        Print("warmed up", round, warm, playingThreads);
      } else if (round % 2000 == 0 && round != rounds) {
        Print("running", round, Measure(), playingThreads);
      }
    }
    player.CloseModule();
  }
  const Sample end = Measure();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Print("end", rounds, end, playingThreads);
  printf(
      "%ld rounds in %.1f s (%.0f rounds/s); failed loads %ld; loads that did not play %ld; "
      "messages %zu\n",
      rounds, seconds, rounds / seconds, failedLoads, notPlaying, messages->Messages().size());

  for (const auto& song : songs) unlink(song.c_str());
  rmdir(folder.c_str());

  // Flat: no thread or descriptor more than before the run, and memory that stopped
  // growing after the warm-up (a little allocator slack allowed).
  const bool threadsFlat = end.threads <= before.threads;
  const bool fdsFlat = end.fds <= before.fds;
  const bool memoryFlat = end.peakKb - warm.peakKb <= 4096;
  printf("threads %s, open fds %s, peak memory %s (%+ld KiB after the warm-up)\n",
         threadsFlat ? "flat" : "GREW", fdsFlat ? "flat" : "GREW", memoryFlat ? "flat" : "GREW",
         end.peakKb - warm.peakKb);
  return threadsFlat && fdsFlat && memoryFlat && failedLoads == 0 && notPlaying == 0 ? 0 : 1;
}
