// songvane render FILE... -o OUT | -O FOLDER: songs to WAV, FLAC or raw PCM, as fast as
// the machine allows, several at once. Each song is decoded by its own Renderer with
// the settings file's values and this run's options.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio_output.h"
#include "commands.h"
#include "load_failure.h"
#include "module_arguments.h"
#include "parallel.h"
#include "run_settings.h"
#include "song_options.h"
#include "songvane/error.h"
#include "songvane/renderer.h"
#include "songvane/standard_companions.h"
#include "time_text.h"

namespace songvane::cli {

namespace {

// Frames read and written at a time: few system calls, still within the cache.
constexpr std::size_t kBlockFrames = 32768;
// The signals that end a render: each stops the workers, which leave nothing behind,
// and the exit code is 128 + the signal's number. SIGPIPE is not among them: a closed
// pipe is a write error of the file written to it.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};

void OnInterrupt(int signal) {
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
  g_interrupted = true;
}

// Filled by the command line's parser. An empty string means the option was not given, and
// PlanJobs relies on that to tell -o from -O.
struct RenderRequest {
  std::vector<std::string> files;
  std::string output;  // -o: a file, "-", or a pattern with {name}
  std::string folder;  // -O
  std::string format;  // --format
  bool force = false;
  unsigned jobs = 0;  // 0: the cores
  RunSettings run;
  SongRange range;
};

struct Job {
  std::string input;
  std::string output;
  AudioFormat format = AudioFormat::kWav16;
  // Progress, written by the worker: frames done and expected (0 until loaded).
  std::atomic<int64_t> framesDone{0};
  std::atomic<int64_t> framesExpected{0};
  std::atomic<bool> started{false};
  bool ok = false;
  std::string error;
  std::string notice;  // said on stderr when done, the render having worked
};

// Only the last extension goes: "songs/a.b.xm" gives "a.b". A name whose only dot comes first,
// such as ".xm", is kept whole, so the result does not become empty.
std::string NameWithoutExtension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Whatever is neither FLAC nor raw counts as WAV. SameFamily builds on this: --format wav24 fits
// out.wav, while --format flac does not.
std::string ExtensionOf(AudioFormat format) {
  switch (format) {
    case AudioFormat::kFlac:
      return ".flac";
    case AudioFormat::kRaw:
      return ".raw";
    default:
      return ".wav";
  }
}

// The family of a format as its extension says it: WAV, FLAC or raw.
bool SameFamily(AudioFormat a, AudioFormat b) { return ExtensionOf(a) == ExtensionOf(b); }

// "{name}/{name}.wav" with "a" gives "a/a.wav". The search goes on behind the inserted name, so a
// module whose own name contains {name} is not expanded again, which would never end.
std::string ReplaceName(std::string pattern, const std::string& name) {
  const std::string key = "{name}";
  for (size_t at = pattern.find(key); at != std::string::npos;
       at = pattern.find(key, at + name.size()))
    pattern.replace(at, key.size(), name);
  return pattern;
}

// Whether writing `output` is refused whatever its format (it exists and may not be
// replaced): that is then the error to report, not the format.
bool Refused(const std::string& output, const std::string& input, bool force) {
  struct stat target {};
  // lstat looks at a link itself, not at what it points to. A symbolic link is therefore no
  // regular file below and is refused even with --force, also when its target is gone.
  if (::lstat(output.c_str(), &target) != 0) return false;
  struct stat module {};
  // Device and inode together identify a file, so the module is recognised under another spelling
  // of its path or through a hard link. --force does not lift this refusal.
  const bool isInput = ::stat(input.c_str(), &module) == 0 && module.st_dev == target.st_dev &&
                       module.st_ino == target.st_ino;
  return isInput || !S_ISREG(target.st_mode) || !force;
}

// The folder an output goes into: "out/a.wav" -> "out", "a.wav" -> ".".
std::string FolderOfOutput(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes `folder` and its parents where they are missing: "" or why not.
std::string MakeFolders(const std::string& folder) {
  std::error_code failure;
  if (std::filesystem::exists(folder) && !std::filesystem::is_directory(folder))
    return "it is not a folder";
  std::filesystem::create_directories(folder, failure);
  if (std::filesystem::is_directory(folder)) return "";
  return failure ? failure.message() : "it is not a folder";
}

// Works out every job's output and format; "" when the line makes sense, otherwise the
// usage error.
std::string PlanJobs(const RenderRequest& request, std::vector<std::unique_ptr<Job>>& jobs) {
  if (request.output.empty() && request.folder.empty())
    return "say where to write: -o FILE (- for standard output) or -O FOLDER";
  const bool pattern = request.output.find("{name}") != std::string::npos;
  if (request.files.size() > 1 && request.folder.empty() && !pattern)
    return "several files need -O FOLDER or an -o name with {name} in it";
  std::optional<AudioFormat> chosen;
  if (!request.format.empty()) {
    chosen = AudioFormatByName(request.format);
    if (!chosen)
      return "unknown format \"" + request.format + "\" (known: " + AudioFormatNames() + ")";
  }
  std::map<std::string, std::string> outputs;  // output -> input, to find clashes
  for (const auto& file : request.files) {
    auto job = std::make_unique<Job>();
    job->input = file;
    if (!request.folder.empty()) {
      AudioFormat format = chosen.value_or(AudioFormat::kWav16);
      std::string folder = request.folder;
      if (folder.back() != '/') folder += '/';
      job->output = folder + NameWithoutExtension(file) + ExtensionOf(format);
      job->format = format;
    } else {
      job->output =
          pattern ? ReplaceName(request.output, NameWithoutExtension(file)) : request.output;
      // Only a literal "-o -" is standard output: a module named "-.xm" is a file "-".
      if (pattern && job->output == "-") job->output = "./-";
      std::optional<AudioFormat> byName;
      if (job->output != "-") byName = AudioFormatByExtension(job->output);
      if (chosen && byName && !SameFamily(*chosen, *byName))
        return "--format " + request.format + " does not match the name " + job->output;
      if (!chosen && !byName && job->output != "-" && !Refused(job->output, file, request.force))
        return "cannot tell the format of " + job->output + " from its name: give --format (" +
               AudioFormatNames() + ")";
      job->format = chosen ? *chosen : byName.value_or(AudioFormat::kWav16);
    }
    auto [it, inserted] = outputs.emplace(job->output, file);
    if (!inserted && job->output != "-")
      return it->second + " and " + file + " would both be written to " + job->output;
    if (!inserted) return "only one file can be written to standard output";
    jobs.push_back(std::move(job));
  }
  return "";
}

void RenderOne(Job& job, const RenderSettings& settings, const SongRange& range, bool force) {
  try {
    RenderSettings mine = settings;
    mine.repeatCount = range.repeat;
    Renderer renderer(job.input, mine);
    const SongInfo& info = renderer.Info();
    std::string wrong = CheckSubsong(range, static_cast<int32_t>(info.subsongs.size()));
    if (wrong.empty() && range.subsong) renderer.SelectSubsong(*range.subsong - 1);
    const int64_t duration = renderer.Info().durationMs;
    if (wrong.empty()) wrong = CheckTimes(range, duration);
    if (!wrong.empty()) {
      job.error = job.input + ": " + wrong;
      return;
    }
    if (range.startMs) renderer.SeekMs(*range.startMs);
    if (!renderer.Info().durationComplete && !range.endMs && range.repeat >= 0)
      job.notice = job.input + ": the song goes on past " + FormatDuration(duration) +
                   " (as far as it was followed); rendered that far";

    const int32_t rate = renderer.Settings().sampleRate;
    const int64_t playedMs = PlayedMs(range, duration);
    const int64_t limit = range.endMs ? playedMs * rate / 1000 : -1;
    job.framesExpected = std::max<int64_t>(1, playedMs * rate / 1000);

    OutputRequest out;
    out.path = job.output;
    out.input = job.input;
    out.format = job.format;
    out.sampleRate = rate;
    out.replace = force;
    std::unique_ptr<AudioOutput> output = AudioOutput::Open(out, job.error);
    if (!output) return;

    const bool floats = TakesFloat(job.format);
    std::vector<int16_t> shorts(floats ? 0 : kBlockFrames * 2);
    std::vector<float> reals(floats ? kBlockFrames * 2 : 0);
    int64_t done = 0;
    while (!g_interrupted) {
      std::size_t want = kBlockFrames;
      if (limit >= 0) want = static_cast<std::size_t>(std::min<int64_t>(want, limit - done));
      if (want == 0) break;
      std::size_t got =
          floats ? renderer.Read(reals.data(), want) : renderer.Read(shorts.data(), want);
      if (got > 0 && !(floats ? output->Write(reals.data(), got, job.error)
                              : output->Write(shorts.data(), got, job.error)))
        return;
      done += static_cast<int64_t>(got);
      job.framesDone = done;
      if (got < want) break;
    }
    if (g_interrupted) {
      job.error = job.input + ": interrupted";
      return;
    }
    job.ok = output->Commit(job.error);
  } catch (const Error& error) {
    job.error = WithLoadFailureReason(error.Description(), job.input);
  } catch (const std::exception& error) {
    job.error = job.input + ": " + error.what();
  }
}

// One line on stderr for every job together, redrawn in place on a terminal.
class Progress {
 public:
  Progress(const Console& console, const std::vector<std::unique_ptr<Job>>& jobs)
      : enabled_(console.liveErr), jobs_(jobs) {}

  void Show(std::size_t finished, std::size_t failed) {
    if (!enabled_) return;
    int64_t done = 0, expected = 0;
    for (const auto& job : jobs_) {
      int64_t want = job->framesExpected;
      // Capped, because a song may give more frames than were expected of it, and it should not
      // lend progress to the others.
      done += std::min(job->framesDone.load(), want);
      expected += want;
    }
    // Songs not loaded yet count as long as the average of those that are.
    std::size_t known = 0;
    for (const auto& job : jobs_) known += job->framesExpected > 0 ? 1 : 0;
    double fraction = 0;
    if (known > 0 && expected > 0) {
      // Four songs, two loaded with 1000000 and 3000000 frames expected and 2000000 done between
      // them: the average is 2000000, the total counts as 8000000, and the bar shows 25%. The
      // figure can drop when a longer song loads.
      double average = double(expected) / double(known);
      fraction = double(done) / (double(expected) + average * double(jobs_.size() - known));
    }
    // Failed or shorter songs leave frames undone, so the count of finished jobs decides when the
    // bar is full.
    if (finished == jobs_.size()) fraction = 1;
    const int percent = static_cast<int>(fraction * 100);
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::string line = "\rrendering [" + std::string(std::size_t(filled), '#') +
                       std::string(std::size_t(kWidth - filled), ' ') + "] " +
                       std::to_string(percent) + "%";
    if (jobs_.size() > 1) {
      line += "  " + std::to_string(finished) + "/" + std::to_string(jobs_.size()) + " files";
      if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    }
    // Show is called far more often than the percentage changes; an unchanged line is not written
    // again.
    if (line == shown_) return;
    shown_ = line;
    std::cerr << line << "\x1b[K" << std::flush;
  }

  // Forgetting the line makes the next Show draw it again even if its text is the same.
  void Clear() {
    if (enabled_ && !shown_.empty()) std::cerr << "\r\x1b[K" << std::flush;
    shown_.clear();
  }

 private:
  bool enabled_;
  // A reference: the job list must outlive this object and keep its size while the jobs run.
  const std::vector<std::unique_ptr<Job>>& jobs_;
  std::string shown_;
};

// Makes the folders that the jobs' outputs go to; says which one cannot be written, and why.
std::string MakeOutputFolders(const std::vector<std::unique_ptr<Job>>& jobs) {
  std::set<std::string> folders;
  for (const auto& job : jobs) folders.insert(FolderOfOutput(job->output));
  for (const auto& folder : folders) {
    std::string why = MakeFolders(folder);
    if (why.empty() && ::access(folder.c_str(), W_OK | X_OK) != 0) why = std::strerror(errno);
    if (!why.empty()) return "cannot write to " + folder + ": " + why;
  }
  return {};
}

// The jobs' indices, the biggest files (most likely the longest songs) first.
std::vector<std::size_t> BiggestInputsFirst(const std::vector<std::unique_ptr<Job>>& jobs) {
  std::vector<std::size_t> order(jobs.size());
  std::vector<uintmax_t> sizes(jobs.size(), 0);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    order[i] = i;
    struct stat file {};
    if (::stat(jobs[i]->input.c_str(), &file) == 0) sizes[i] = static_cast<uintmax_t>(file.st_size);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

// "rendered 3 of 4 files in 2.5 s (1 failed)"
std::string RenderedSummary(std::size_t total, std::size_t failed, double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.1f", seconds);
  return "rendered " + std::to_string(total - failed) + " of " + std::to_string(total) +
         " files in " + time + " s" + (failed ? " (" + std::to_string(failed) + " failed)" : "");
}

int Render(const Console& console, const RenderRequest& request) {
  std::vector<std::unique_ptr<Job>> jobs;
  std::string usage = PlanJobs(request, jobs);
  if (usage.empty()) usage = CheckRange(request.range);
  // Audio is no text: a terminal on standard output means the redirection was forgotten.
  if (usage.empty() && request.output == "-" && console.stdoutIsTerminal)
    usage = "standard output is a terminal: redirect it (> FILE, | PROGRAM) or give -o FILE";
  if (!usage.empty()) {
    PrintError(console, usage);
    return kExitUsage;
  }
  // -O FOLDER and -o with {name} make the folders they name, as a collection's outputs
  // go where no folder may be yet; a plain -o FILE does not guess.
  const bool makesFolders =
      !request.folder.empty() || request.output.find("{name}") != std::string::npos;
  if (makesFolders) {
    const std::string why = MakeOutputFolders(jobs);
    if (!why.empty()) {
      PrintError(console, why);
      return kExitFailure;
    }
  }

  // The settings file's values, with this run's in front of them.
  ComponentRegistry registry;
  StandardCompanionOptions companions;
  companions.warn = [console](const std::string& warning) { PrintWarning(console, warning); };
  RegisterStandardCompanions(registry, companions);
  RunHelper helper(registry.Create<Helper>(class_names::kHelper), request.run);
  const RenderSettings settings = RenderSettingsFrom(helper);

  g_interrupted = false;
  g_signal = 0;
  std::map<int, void (*)(int)> previous;
  for (int signal : kEndingSignals) previous[signal] = std::signal(signal, &OnInterrupt);
  previous[SIGPIPE] = std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error

  const auto started = std::chrono::steady_clock::now();
  Progress progress(console, jobs);
  std::size_t finished = 0, failed = 0;
  const std::vector<std::size_t> order = BiggestInputsFirst(jobs);
  unsigned workers = request.jobs > 0 ? request.jobs : DefaultWorkers();
  RunInOrder(
      jobs.size(), workers,
      [&](std::size_t index) { RenderOne(*jobs[index], settings, request.range, request.force); },
      [&](std::size_t index) {
        ++finished;
        if (!jobs[index]->ok) {
          ++failed;
          progress.Clear();
          if (!g_interrupted) PrintError(console, jobs[index]->error);
        } else if (!jobs[index]->notice.empty()) {
          progress.Clear();
          PrintNotice(console, jobs[index]->notice);
        }
        progress.Show(finished, failed);
      },
      [&] { progress.Show(finished, failed); }, order);
  progress.Clear();

  for (const auto& [signal, handler] : previous) std::signal(signal, handler);
  if (g_interrupted) {
    PrintNotice(console, "interrupted: nothing unfinished was kept");
    return 128 + g_signal.load();
  }
  if (jobs.size() > 1) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    PrintNotice(console, RenderedSummary(jobs.size(), failed, seconds));
  }
  return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<RenderRequest>();
  CLI::App* command = app.add_subcommand(
      "render", "Write songs to WAV, FLAC or raw PCM files, as fast as the machine allows");
  command
      ->add_option("FILE", request->files,
                   "Modules (XM, IT, S3M, MOD, MTM, 669, ...) or folders of them")
      ->required();
  CLI::Option* output = command->add_option(
      "-o,--output", request->output,
      "The file to write; - for standard output; {name} in it stands for each module's name");
  CLI::Option* folder =
      command->add_option("-O,--output-folder", request->folder,
                          "Write each module to FOLDER/NAME.wav (or .flac, .raw by --format)");
  output->excludes(folder);
  command
      ->add_option("--format", request->format,
                   "wav (16-bit), wav24, wavf (32-bit float), flac or raw (16-bit little-endian "
                   "PCM); default: by the output's name, else wav")
      ->type_name("FORMAT");
  command->add_flag("--force", request->force,
                    "Replace an existing output file (never the module, a folder or a device)");
  command->add_option("-j,--jobs", request->jobs, "Render N files at once (default: the cores)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  AddSongRangeOptions(*command, request->range, false);
  AddRunSettingOptions(*command, request->run, false);
  command->footer(
      "Without these options the settings file's rate, interpolation, mixing mode, "
      "amplification\nand volume are used (songvane config list). One pass of the song "
      "unless --repeat or\n--end say otherwise. An existing file is never replaced without "
      "--force; a failed\nor interrupted render leaves nothing behind. -O FOLDER and an -o name "
      "with {name}\nmake the folders they need.\n\n"
      "Exit codes: 0 every file was written; 1 a file did not load or could not be written\n"
      "(the others are still written); 2 the command line is wrong; 128 + N ended by signal N\n"
      "(130 Ctrl-C, 143 SIGTERM).");
  command->callback([&context, request] {
    request->files = ExpandFolders(request->files);
    context.exitCode = Render(context.console, *request);
  });
}

}  // namespace songvane::cli
