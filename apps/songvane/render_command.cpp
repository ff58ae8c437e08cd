// songvane render FILE -o OUT.wav: one pass of the song to a WAV file, as fast as the
// machine allows, through the engine's render path with the current settings.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "songvane/error.h"
#include "songvane/standard_helper.h"
#include "songvane/wav_export.h"

namespace songvane::cli {

namespace {

struct RenderRequest {
  std::string module;
  std::string output;
  bool force = false;  // may replace an existing regular file
};

// The progress bar on stderr, redrawn only when it moves a step.
struct ProgressBar {
  bool enabled = false;
  int shown = -1;

  static void OnProgress(double fraction, void* user) {
    auto& bar = *static_cast<ProgressBar*>(user);
    if (!bar.enabled) return;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    int percent = static_cast<int>(fraction * 100);
    if (percent == bar.shown) return;
    bar.shown = percent;
    constexpr int kWidth = 40;
    int filled = percent * kWidth / 100;
    std::string line = "\rrendering [" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kWidth - filled), ' ') + "] " +
                       std::to_string(percent) + "%";
    std::cerr << line << std::flush;
  }
  void Finish() {
    if (enabled && shown >= 0) std::cerr << "\r\x1b[K" << std::flush;
  }
};

// Why the export may not go to the output, or empty when it may: an existing output is
// kept unless --force allows replacing it, and even then only a regular file that is
// not the module itself. The engine checks the same again when it moves the file in.
std::string RefusalOfOutput(const RenderRequest& request, const struct stat& module) {
  struct stat target {};
  if (::lstat(request.output.c_str(), &target) != 0) {
    if (errno == ENOENT) return {};
    return "cannot write " + request.output + ": " + std::strerror(errno);
  }
  if (target.st_dev == module.st_dev && target.st_ino == module.st_ino)
    return "will not write over the module itself: " + request.output;
  if (!S_ISREG(target.st_mode))
    return "will not replace " + request.output + ": it is not a regular file";
  if (!request.force) return request.output + " exists (--force replaces it)";
  return {};
}

int Render(const Console& console, const RenderRequest& request) {
  struct stat info {};
  if (::stat(request.module.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(request.module.c_str(), R_OK) != 0) {
    PrintError(console, "cannot read " + request.module);
    return kExitFailure;
  }
  if (const std::string refusal = RefusalOfOutput(request, info); !refusal.empty()) {
    PrintError(console, refusal);
    return kExitFailure;
  }
  StandardHelper::Options options;
  options.warn = [console](const std::string& warning) { PrintWarning(console, warning); };
  const Settings settings = MakeStandardHelper(std::move(options))->Current();

  ProgressBar bar;
  bar.enabled = console.stderrIsTerminal;
  bool ok = false;
  try {
    ok = ExportWav(request.module, request.output, settings, request.force,
                   [&bar](double fraction) { ProgressBar::OnProgress(fraction, &bar); });
  } catch (const Error& error) {
    bar.Finish();
    PrintError(console, error.Description());
    return kExitFailure;
  }
  bar.Finish();
  if (!ok) {
    PrintError(console, "cannot render " + request.module + " to " + request.output +
                            ": the file is not a module that loads, or the WAV file cannot be "
                            "written");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<RenderRequest>();
  CLI::App* command = app.add_subcommand(
      "render", "Write one pass of a module to a WAV file, as fast as the machine allows");
  command->add_option("FILE", request->module, "The module (XM, IT, S3M, MOD)")->required();
  command->add_option("-o,--output", request->output, "The WAV file to write")->required();
  command->add_flag("-f,--force", request->force,
                    "Replace the output when it is an existing regular file (never the module "
                    "itself, a folder or a device)");
  command->footer(
      "Uses the mixing rate, mixing mode, filter mode, amplification and volume of the "
      "settings (songvane config list). 16-bit stereo PCM.");
  command->callback([&context, request] { context.exitCode = Render(context.console, *request); });
}

}  // namespace songvane::cli
