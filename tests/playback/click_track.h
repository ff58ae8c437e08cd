// Measures how far the reported play status is from what is heard: a private
// PulseAudio server with a null sink, its monitor recorded by `parec` at low latency,
// a click track played by the engine (a click on every row) and the status polled
// every half millisecond. Each reported row change is matched to the click heard
// nearest to it; the difference is the error (positive: the status runs late).
// Shared by the test (asserted loosely) and the benchmark (the figures).
//
// Not thread-safe; one measurement at a time. Needs `pulseaudio` and `parec` on the
// PATH; Start says why not when they cannot run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_abi/midas_api.h"
#include "fixtures/module_writer.h"
#include "support/unix_socket.h"

extern char** environ;

namespace songvane::playback::testing {

inline int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A child process with its standard output on a pipe (or discarded).
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }
  bool Spawn(std::vector<std::string> args, const std::string& logPath, bool pipeOut) {
    int fds[2] = {-1, -1};
    if (pipeOut && ::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    if (pipeOut) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeOut) ::close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      if (pipeOut) ::close(fds[0]);
      return false;
    }
    out_ = pipeOut ? fds[0] : -1;
    return true;
  }
  int Out() const { return out_; }
  pid_t Pid() const { return pid_; }
  bool Exited() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
    return pid_ == 0;
  }
  // Ends the process; its output pipe stays open (a reader sees its end) until Stop.
  void End(int signal = SIGTERM) {
    if (pid_ > 0) {
      ::kill(pid_, signal);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }
  void Stop(int signal = SIGTERM) {
    End(signal);
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

// A private pulseaudio daemon with one null sink, in its own temporary folder. Points
// this process's sound clients at it (PULSE_SERVER) while it lives.
class NullSinkServer {
 public:
  static constexpr const char* kSink = "songvane_clicks";

  bool Start(std::string& whyNot) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-sink-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      whyNot = "no temporary folder";
      return false;
    }
    dir_ = pattern;
    socket_ = dir_ + "/native";
    log_ = dir_ + "/pulse.log";
    // The daemon reads its client settings and runtime folder from the environment.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    if (!server_.Spawn(
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
             std::string("module-null-sink sink_name=") + kSink + " rate=48000", "-L",
             "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
            log_, false)) {
      whyNot = "pulseaudio cannot be started here";
      return false;
    }
    for (int i = 0; i < 400 && !songvane::testing::UnixSocketAccepts(socket_); ++i) {
      if (server_.Exited()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!songvane::testing::UnixSocketAccepts(socket_)) {
      whyNot = "pulseaudio did not come up";
      server_.Stop();
      return false;
    }
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    return true;
  }
  // Ends the daemon as a logout would (its clients see the server go away).
  void Stop() { server_.Stop(); }
  const std::string& Socket() const { return socket_; }
  const std::string& Log() const { return log_; }
  const std::string& Dir() const { return dir_; }
  ~NullSinkServer() {
    server_.Stop();
    unsetenv("PULSE_SERVER");
    unsetenv("SDL_AUDIODRIVER");
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

 private:
  Child server_;
  std::string dir_, socket_, log_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Records the null sink's monitor (mono, 48 kHz) and finds the clicks in it.
class MonitorRecorder {
 public:
  static constexpr int kRate = 48000;

  // Records with `latencyMs` of latency asked of the server: the sink hands its monitor
  // the audio in pieces of about that length, so the shorter, the closer a click's time.
  bool Start(const NullSinkServer& server, int latencyMs = 5) {
    if (!parec_.Spawn({"parec", "--server=unix:" + server.Socket(),
                       std::string("--device=") + NullSinkServer::kSink + ".monitor",
                       "--latency-msec=" + std::to_string(latencyMs), "--format=s16le",
                       "--rate=48000", "--channels=1", "--raw"},
                      server.Log(), true)) {
      return false;
    }
    reader_ = std::thread([this] { Read(); });
    // Recording is running once the first samples come.
    for (int i = 0; i < 400 && samples_.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return samples_.load() > 0;
  }

  void Stop() {
    parec_.End();  // the reader sees the pipe's end; the pipe closes after it is done
    if (reader_.joinable()) reader_.join();
    parec_.Stop();
  }
  ~MonitorRecorder() { Stop(); }

  // How a sample's time is read from the read that delivered it. The sink hands its
  // monitor a whole block of audio when it renders it, ahead of its clock: kReadEnd
  // takes the samples as flowing in real time up to the read's arrival (a sample is
  // as early as the samples after it in the read), kReadStart as starting at the
  // arrival (a block played from when it came). The truth lies between; they differ by
  // about the sink's block.
  enum class Anchor { kReadEnd, kReadStart };

  // Onset times (steady clock ns) of the clicks recorded so far: the first sample above
  // a tenth of full scale after at least 20 ms below it.
  std::vector<int64_t> Clicks(Anchor anchor = Anchor::kReadEnd) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int64_t> clicks;
    int64_t quietSince = -kRate;
    for (size_t i = 0; i < pcm_.size(); ++i) {
      if (std::abs(static_cast<int>(pcm_[i])) < 3277) continue;
      const auto index = static_cast<int64_t>(i);
      if (index - quietSince >= kRate / 50) clicks.push_back(CapturedNs(index, anchor));
      quietSince = index;
    }
    return clicks;
  }

 private:
  struct Arrival {
    int64_t endIndex;  // samples received up to this read
    int64_t atNs;
  };

  void Read() {
    std::vector<int16_t> block(4096);
    for (;;) {
      const ssize_t n = ::read(parec_.Out(), block.data(), block.size() * sizeof(int16_t));
      if (n <= 0) return;
      const int64_t now = SteadyNs();
      std::lock_guard<std::mutex> guard(lock_);
      // parec writes whole samples; an odd byte count would only come at its end.
      pcm_.insert(pcm_.end(), block.begin(), block.begin() + n / 2);
      arrivals_.push_back({static_cast<int64_t>(pcm_.size()), now});
      samples_.store(static_cast<int64_t>(pcm_.size()));
    }
  }

  // When sample `index` reached the recorder: the arrival of the read that delivered
  // it, less the samples after it in that read. Only that read counts: when the server
  // rewinds its sink (a flush), the monitor delivers the rewritten audio as well, so
  // sample counts and time part ways across reads.
  int64_t CapturedNs(int64_t index, Anchor anchor) const {
    auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), index + 1,
                               [](const Arrival& a, int64_t i) { return a.endIndex < i; });
    if (it == arrivals_.end()) return INT64_MAX;
    if (anchor == Anchor::kReadStart) {
      const int64_t start = it == arrivals_.begin() ? 0 : (it - 1)->endIndex;
      return it->atNs + (index - start) * 1000000000 / kRate;
    }
    return it->atNs - (it->endIndex - index) * 1000000000 / kRate;
  }

  Child parec_;
  std::thread reader_;
  std::mutex lock_;
  std::vector<int16_t> pcm_;
  std::vector<Arrival> arrivals_;
  std::atomic<int64_t> samples_{0};
};

struct RowChange {
  int64_t atNs;
  int32_t position, row;
};

// Polls the status of `play` every half millisecond for `seconds`; each change of row
// (or position) with the time it was first seen.
inline std::vector<RowChange> PollRowChanges(int32_t play, double seconds) {
  std::vector<RowChange> changes;
  const int64_t end = SteadyNs() + static_cast<int64_t>(seconds * 1e9);
  PlayStatusRecord last{-1, -1, -1, 0, 0};
  while (SteadyNs() < end) {
    PlayStatusRecord s{};
    if (MIDASgetPlayStatus(play, &s) == 1 && (s.row != last.row || s.position != last.position)) {
      changes.push_back({SteadyNs(), s.position, s.row});
      last = s;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return changes;
}

// Reported minus heard, in ms, for every row change after the first (the first is
// reported at the play command, before anything can be heard): each matched to the
// nearest click.
inline std::vector<double> RowErrorsMs(const std::vector<RowChange>& changes,
                                       const std::vector<int64_t>& clicks) {
  std::vector<double> errors;
  if (clicks.empty()) return errors;
  for (size_t i = 1; i < changes.size(); ++i) {
    const int64_t at = changes[i].atNs;
    auto it = std::lower_bound(clicks.begin(), clicks.end(), at);
    int64_t nearest = it == clicks.end() ? clicks.back() : *it;
    if (it != clicks.begin() && (it == clicks.end() || at - *(it - 1) < *it - at)) {
      nearest = *(it - 1);
    }
    errors.push_back(static_cast<double>(at - nearest) / 1e6);
  }
  return errors;
}

inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto k = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(k, values.size() - 1)];
}

}  // namespace songvane::playback::testing
