// How long a load takes, and what it costs, through every front door of the `songvane`
// program, beside openmpt123 in the same run:
//  - the odd songs (thousands of subsongs, nested loops that never end or run for
//    hours): wall time of `info`, `render` (one second of the song), `play --silent
//    --duration 1` (less that second) and the bridge's Load, against openmpt123 --info
//    (stopped after --peer-limit seconds: on some of them it does not return);
//  - `info` of one file and of many (--info-files) files: wall and CPU time;
//  - the peak memory of info, render and play of a module of 32 MB.
// Figures are medians of --runs runs; ratios are songvane / openmpt123.
//
//   loads_vs_openmpt123 [--runs N] [--info-files N] [--peer-limit SECONDS]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/module_writer.h"

namespace {

namespace fixtures = songvane::fixtures;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Usage {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long maxRssKb = 0;
  bool stopped = false;  // killed at the limit
};

// Runs `args` with `input` on its standard input (a file; "" for nothing), its output
// and errors nowhere, its own settings folder; killed after `limit` seconds (0: never).
Usage Run(const std::vector<std::string>& args, const std::string& configHome, double limit = 0,
          const std::string& input = "") {
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int in = input.empty() ? null : ::open(input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Usage result;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (limit > 0 && elapsed > limit && !result.stopped) {
      ::kill(pid, SIGKILL);
      result.stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
  result.maxRssKb = usage.ru_maxrss;
  return result;
}

// The bridge (`songvane automation --silent`) asked to Load `path`: the time until its
// answer comes back (what closing it costs afterwards, a fade-out, is not counted).
Usage BridgeLoad(const std::string& cli, const std::string& path, const std::string& configHome) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    ::close(in[1]);
    ::close(out[0]);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    ::execl(cli.c_str(), cli.c_str(), "automation", "--silent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Started and answering first, so that only the load is timed.
  const std::string hello = R"({"jsonrpc":"2.0","id":0,"method":"Title"})"
                            "\n";
  const std::string load =
      R"({"jsonrpc":"2.0","id":1,"method":"Load","params":[")" + path + "\"]}\n";
  std::string seen;
  const auto answered = [&](const char* id) {
    char buffer[4096];
    while (seen.find(id) == std::string::npos) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  };
  Usage result;
  if (::write(in[1], hello.data(), hello.size()) > 0 && answered(R"("id":0)")) {
    const auto started = Clock::now();
    if (::write(in[1], load.data(), load.size()) > 0 && answered(R"("id":1)"))
      result.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  }
  ::close(in[1]);
  char drain[4096];
  while (::read(out[0], drain, sizeof drain) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

bool OnPath(const std::string& program) {
  const std::string line = "command -v " + program + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

template <class Measure>
Usage Median(int runs, Measure measure) {
  std::vector<Usage> all;
  for (int i = 0; i < runs; ++i) all.push_back(measure());
  const auto middle = [&](auto field) {
    std::vector<double> values;
    for (const Usage& u : all) values.push_back(field(u));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  Usage u;
  u.wallSeconds = middle([](const Usage& x) { return x.wallSeconds; });
  u.cpuSeconds = middle([](const Usage& x) { return x.cpuSeconds; });
  u.maxRssKb = static_cast<long>(middle([](const Usage& x) { return double(x.maxRssKb); }));
  u.stopped = std::any_of(all.begin(), all.end(), [](const Usage& x) { return x.stopped; });
  return u;
}

std::string Seconds(const Usage& u) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%.3f s", u.stopped ? ">" : "", u.wallSeconds);
  return text;
}

// A module of about `megabytes` MB: one instrument of that many bytes of noise.
fixtures::Song BigSong(int megabytes) {
  fixtures::Song song = fixtures::ShortSong(4, 64, 6, 125);
  song.title = "big";
  song.instruments[0].pcm = fixtures::Noise(megabytes * 1024 * 1024, 60);
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int infoFiles = 1000;
  double peerLimit = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--info-files") infoFiles = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--peer-limit") peerLimit = std::atof(argv[i + 1]);
  }
  const bool peer = OnPath("openmpt123");
  const fs::path dir = fs::temp_directory_path() / ("songvane-loads-" + std::to_string(::getpid()));
  fs::create_directories(dir / "config");
  const std::string config = (dir / "config").string();
  // No fade-out at the end of a play: what is timed is the load.
  fs::create_directories(dir / "config" / "songvane");
  std::ofstream((dir / "config" / "songvane" / "songvane.conf").string()) << "FadeoutTime=0\n";
  const std::string cli = SONGVANE_CLI;
  std::printf("songvane %s, openmpt123 %s; medians of %d runs\n\n", cli.c_str(),
              peer ? "on the PATH" : "missing", runs);

  // --- The odd songs through every front door ---------------------------------------
  struct Odd {
    const char* name;
    fixtures::Format format;
    fixtures::Song song;
  };
  const std::vector<Odd> odd = {
      {"2000-subsongs.it", fixtures::Format::kIt, fixtures::ManySubsongs(2000)},
      {"endless-4ch.it", fixtures::Format::kIt, fixtures::EndlessLoopSong(4)},
      {"endless-32ch.it", fixtures::Format::kIt, fixtures::EndlessLoopSong(32)},
      {"hours-of-loops.xm", fixtures::Format::kXm, fixtures::HoursOfLoopsSong()},
  };
  std::printf("%-20s %10s %10s %10s %10s %12s\n", "odd song (wall)", "info", "render 1s", "play 1s",
              "bridge", "openmpt123");
  for (const Odd& o : odd) {
    const std::string path = (dir / o.name).string();
    fixtures::WriteFile(path, o.format, o.song);
    const std::string wav = (dir / "odd.wav").string();
    const Usage info = Median(runs, [&] { return Run({cli, "info", path}, config); });
    const Usage render = Median(runs, [&] {
      return Run({cli, "render", path, "--end", "1", "--force", "-o", wav}, config);
    });
    Usage play = Median(runs, [&] {
      return Run({cli, "play", "--silent", "--duration", "1", path}, config);
    });
    play.wallSeconds = std::max(0.0, play.wallSeconds - 1.0);
    const Usage bridge = Median(runs, [&] { return BridgeLoad(cli, path, config); });
    const Usage theirs =
        peer ? Median(1,
                      [&] {
                        return Run({"openmpt123", "--info", path}, config, peerLimit);
                      })
             : Usage{};
    std::printf("%-20s %10s %10s %10s %10s %12s\n", o.name, Seconds(info).c_str(),
                Seconds(render).c_str(), Seconds(play).c_str(), Seconds(bridge).c_str(),
                peer ? Seconds(theirs).c_str() : "-");
  }

  // --- info of one file and of many -------------------------------------------------
  const std::string dense = (dir / "dense.xm").string();
  fixtures::WriteFile(dense, fixtures::Format::kXm, fixtures::DenseSong());
  const fs::path many = dir / "many";
  fs::create_directories(many);
  std::vector<std::string> files;
  for (int i = 0; i < infoFiles; ++i) {
    files.push_back((many / ("song" + std::to_string(i) + ".xm")).string());
    fs::copy_file(dense, files.back(), fs::copy_options::overwrite_existing);
  }
  const auto infoOf = [&](const std::vector<std::string>& head,
                          const std::vector<std::string>& targets) {
    std::vector<std::string> args = head;
    args.insert(args.end(), targets.begin(), targets.end());
    return Median(runs, [&] { return Run(args, config); });
  };
  std::printf("\n%-34s %10s %10s %10s %10s %8s %8s\n", "info", "ours wall", "ours CPU", "peer wall",
              "peer CPU", "wall x", "CPU x");
  struct InfoRow {
    const char* what;
    std::vector<std::string> ours;
    std::vector<std::string> targets;
  };
  const std::vector<InfoRow> rows = {
      {"one file (dense.xm, 61 s)", {cli, "info"}, {dense}},
      {"many files, -j 1", {cli, "info", "-j", "1"}, files},
      {"many files, every core", {cli, "info"}, files},
  };
  for (const InfoRow& row : rows) {
    const Usage ours = infoOf(row.ours, row.targets);
    const Usage theirs = peer ? infoOf({"openmpt123", "--info"}, row.targets) : Usage{};
    std::printf("%-34s %9.3fs %9.3fs %9.3fs %9.3fs %8.2f %8.2f\n", row.what, ours.wallSeconds,
                ours.cpuSeconds, theirs.wallSeconds, theirs.cpuSeconds,
                peer ? ours.wallSeconds / theirs.wallSeconds : 0.0,
                peer ? ours.cpuSeconds / theirs.cpuSeconds : 0.0);
  }
  std::printf("(%d files; openmpt123 reads them one after another in one process)\n", infoFiles);

  // --- Peak memory of a module of 32 MB ---------------------------------------------
  const std::string big = (dir / "big.xm").string();
  fixtures::WriteFile(big, fixtures::Format::kXm, BigSong(32));
  const std::string wav = (dir / "big.wav").string();
  std::printf("\n%-34s %10s %10s %8s   (file %.1f MB)\n", "peak RSS, 32 MB module", "ours",
              "openmpt123", "x", fs::file_size(big) / 1048576.0);
  struct RssRow {
    const char* what;
    std::vector<std::string> ours, theirs;
  };
  const std::vector<RssRow> rss = {
      {"info", {cli, "info", big}, {"openmpt123", "--info", big}},
      {"render 1 s",
       {cli, "render", big, "--end", "1", "--force", "-o", wav},
       {"openmpt123", "--render", "--end-time", "1", "--force", "--quiet", big}},
      {"play 1 s (silent)",
       {cli, "play", "--silent", "--duration", "1", big},
       // The whole song: --end-time is refused with --stdout.
       {"openmpt123", "--batch", "--stdout", "--quiet", big}},
  };
  for (const RssRow& row : rss) {
    const Usage ours = Median(runs, [&] { return Run(row.ours, config); });
    const Usage theirs = peer ? Median(runs, [&] { return Run(row.theirs, config); }) : Usage{};
    std::printf("%-34s %8.1fMB %8.1fMB %8.2f\n", row.what, ours.maxRssKb / 1024.0,
                theirs.maxRssKb / 1024.0,
                peer && theirs.maxRssKb > 0 ? double(ours.maxRssKb) / theirs.maxRssKb : 0.0);
  }
  fs::remove_all(dir);
  return 0;
}
