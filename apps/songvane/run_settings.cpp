/*
 * Turns command-line options into a RunSettings, lays those values over a wrapped Helper, and
 * gathers the outcome for a render. AddRunSettingOptions only registers the options; the fields
 * are filled while CLI11 parses, and an option that is not given leaves its field untouched.
 * RunHelper copies the struct, so it has to be built after parsing. RenderSettingsFrom reads
 * through the Helper interface and therefore picks up the overrides when it is handed a RunHelper.
 */
#include "run_settings.h"

#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>

#include "songvane/settings.h"

namespace songvane::cli {

namespace {

constexpr int32_t kDefaultRenderRate = 48000;

// The settings' own range of a key (songvane/settings.h), so that an option for this
// run takes exactly what the settings file takes.
const IntegerKey& KeyOf(const char* name) {
  // A missing name is a mistake in the program, not in the user's input, hence an exception
  // instead of a usage message.
  const IntegerKey* key = FindIntegerKey(name);
  if (key == nullptr) throw std::logic_error(std::string("no settings key ") + name);
  return *key;
}

CLI::Validator RangeOf(const IntegerKey& key) { return CLI::Range(key.low, key.high); }

// A finite number in [low, high]; CLI11's Range lets NaN through.
CLI::Validator NumberIn(double low, double high, const std::string& what) {
  return CLI::Validator(
      [low, high, what](std::string& text) -> std::string {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // Refuses text without a number, trailing text as in "6dB", and "inf" or "nan". NaN needs
        // isfinite because both range comparisons are false for it.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < low ||
            value > high)
          return what + " is needed, not \"" + text + "\"";
        return "";
      },
      "");
}

// --interpolation's names (or the settings file's numbers 0 to 4) to FilterMode, with
// the names in the message when neither fits.
CLI::Validator FilterByName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        static const char* const kNames[] = {"default", "none", "linear", "cubic", "sinc"};
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (int32_t mode = 0; mode < 5; ++mode) {
          // The index in kNames is the mode number, so the order of the names matters. "Cubic" is
          // lowered, matches index 3 and is rewritten to "3", which CLI11 can convert to the
          // integer field.
          if (lower == kNames[mode] || lower == std::to_string(mode)) {
            text = std::to_string(mode);
            return "";
          }
        }
        return "one of default, none, linear, cubic or sinc is needed, not \"" + text + "\"";
      },
      "");
}

}  // namespace

// 0 dB gives 100, 6 dB gives 199.5 and rounds to 200, -100 dB gives 0.001 and rounds to 0. The
// negated test also sends NaN to 0, and capping before rounding keeps a huge gain within the
// integer's range.
int32_t AmplificationForGain(double decibels) {
  double percent = 100.0 * std::pow(10.0, decibels / 20.0);
  if (!(percent >= 0)) return 0;
  return static_cast<int32_t>(std::lround(std::fmin(percent, KeyOf("Amplification").high)));
}

// The options hold references into `settings`, so it must outlive the parsing of `command`.
void AddRunSettingOptions(CLI::App& command, RunSettings& settings, bool withBuffer) {
  const std::string group = "Settings for this run (the settings file is not changed)";
  const IntegerKey& rate = KeyOf("MixRate");
  command
      .add_option("--rate", settings.mixRate,
                  "Mixing rate in Hz (" + std::to_string(rate.low) + " to " +
                      std::to_string(rate.high) + ")")
      ->check(RangeOf(rate))
      ->type_name("HZ")
      ->group(group);
  command
      .add_option("--interpolation", settings.filterMode,
                  "Interpolation: default, none, linear, cubic or sinc (8 taps)")
      ->transform(FilterByName())
      ->type_name("FILTER")
      ->group(group);

  CLI::Option* stereo =
      command
          .add_flag_callback(
              "--stereo", [&settings] { settings.mixingMode = 0; }, "Stereo output")
          ->group(group);
  CLI::Option* mono = command
                          .add_flag_callback(
                              "--mono", [&settings] { settings.mixingMode = 1; }, "Mono output")
                          ->group(group);
  CLI::Option* narrow = command
                            .add_flag_callback(
                                "--narrow", [&settings] { settings.mixingMode = 2; },
                                "Narrow stereo, kinder on headphones")
                            ->group(group);
  // CLI11 makes an exclusion mutual, so these two lines cover all three pairs; the flags write the
  // same field.
  stereo->excludes(mono)->excludes(narrow);
  mono->excludes(narrow);

  command
      .add_option_function<double>(
          "--gain",
          [&settings](const double& decibels) {
            settings.amplification = AmplificationForGain(decibels);
          },
          "Amplification in dB (0 unity, up to +20)")
      ->check(NumberIn(-100, 20, "a gain in dB from -100 to 20"))
      ->type_name("DB")
      ->group(group);
  const IntegerKey& volume = KeyOf("Volume");
  const std::string volumes = std::to_string(volume.low) + "-" + std::to_string(volume.high);
  command.add_option("--volume", settings.volume, "Music volume, " + AllowedText(volume))
      ->check(RangeOf(volume))
      ->type_name(volumes)
      ->group(group);
  if (withBuffer) {
    const IntegerKey& buffer = KeyOf("MixBufLen");
    command
        .add_option("--buffer", settings.bufferMs,
                    "Mixing buffer in ms (" + AllowedText(buffer) + ")")
        ->check(RangeOf(buffer))
        ->type_name("MS")
        ->group(group);
  }
}

RunHelper::RunHelper(std::shared_ptr<Helper> inner, const RunSettings& settings)
    : inner_(std::move(inner)), settings_(settings) {
  // Goes through inner_ because the parameter was moved from and is now null.
  inner_->SetListener(this);
}

// The wrapped Helper is shared and may live longer; without this it would keep a pointer to a
// destroyed listener.
RunHelper::~RunHelper() { inner_->SetListener(nullptr); }

void RunHelper::SetRunVolume(int32_t volume) {
  if (settings_.volume == volume) return;
  // Stored before the event is raised, so a listener that reads Volume() in response gets the new
  // value.
  settings_.volume = volume;
  RaiseConfigChanged();
}

RenderSettings RenderSettingsFrom(Helper& helper) {
  RenderSettings settings;
  settings.sampleRate = helper.MixRate() > 0 ? helper.MixRate() : kDefaultRenderRate;
  settings.interpolation = helper.FilterMode();
  switch (helper.MixingMode()) {
    case 1:
      settings.stereo = StereoMode::Mono;
      break;
    case 2:
      settings.stereo = StereoMode::Narrow;
      break;
    default:
      settings.stereo = StereoMode::Stereo;
  }
  settings.amplification = helper.Amplification();
  settings.volume = helper.Volume();
  return settings;
}

}  // namespace songvane::cli
