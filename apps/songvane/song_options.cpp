/*
 * Fills a SongRange from the command line and tests it in stages as more becomes known. CheckRange
 * needs only the options, CheckSubsong the song's number of subsongs, and CheckTimes and PlayedMs
 * the duration of the chosen one. The checks return a message for the user, or an empty string
 * when the range fits.
 */
#include "song_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "time_text.h"

namespace songvane::cli {

namespace {

CLI::Validator TimeValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseTime(text)) return "";
        return "a time in seconds (90, 2.5) or minutes:seconds (1:30) is needed, not \"" + text +
               "\"";
      },
      "");
}

// A whole number from `low` up: CLI11's PositiveNumber and NonNegativeNumber print their
// bound as the largest double, 309 digits long.
CLI::Validator WholeNumberFrom(long long low, const std::string& what) {
  return CLI::Validator(
      [low, what](std::string& text) -> std::string {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // refuse a good number.
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // The upper bound is there because the values land in int32_t fields: 99999999999 fits a
        // long long but is refused here.
        if (end == text.c_str() || *end != '\0' || errno != 0 || value < low || value > INT32_MAX)
          return what + " is needed, not \"" + text + "\"";
        return "";
      },
      "");
}

}  // namespace

void AddSongRangeOptions(CLI::App& command, SongRange& range, bool forever) {
  const std::string group = "What to play";
  command
      .add_option("--subsong", range.subsong,
                  "Play subsong N (1 is the first, as info lists), or all of them one after "
                  "another")
      ->transform(CLI::Validator(
          [](std::string& text) -> std::string {
            // A typed "0" is refused before "all" becomes "0", the stored value for all subsongs.
            // The check below runs after this transform and so has to accept 0.
            if (text == "0") return "a subsong number from 1 or \"all\" is needed, not \"0\"";
            if (text == "all") text = "0";
            return "";
          },
          ""))
      ->check(WholeNumberFrom(0, "a subsong number from 1 or \"all\""))
      ->type_name("N|all")
      ->group(group);
  command
      .add_option_function<std::string>(
          "--start", [&range](const std::string& text) { range.startMs = ParseTime(text); },
          "Start at TIME into the song (seconds or m:ss)")
      ->check(TimeValidator())
      ->type_name("TIME")
      ->group(group);
  command
      .add_option_function<std::string>(
          "--end", [&range](const std::string& text) { range.endMs = ParseTime(text); },
          "Stop at TIME from the song's start (seconds or m:ss)")
      ->check(TimeValidator())
      ->type_name("TIME")
      ->group(group);
  CLI::Option* repeat =
      command.add_option("--repeat", range.repeat, "Play the song N more times after the first")
          ->check(WholeNumberFrom(0, "a number of passes from 0"))
          ->type_name("N")
          ->group(group);
  if (forever) {
    command
        .add_flag_callback(
            "--loop", [&range] { range.repeat = -1; }, "Play each song again and again")
        ->excludes(repeat)
        ->group(group);
  }
}

std::string CheckRange(const SongRange& range) {
  if (range.startMs && range.endMs && *range.endMs <= *range.startMs)
    return "--end " + FormatDuration(*range.endMs) + " must come after --start " +
           FormatDuration(*range.startMs);
  return "";
}

std::string CheckSubsong(const SongRange& range, int32_t subsongs) {
  // The stored 0 for all subsongs passes, as it is never above the count.
  if (range.subsong && *range.subsong > subsongs)
    return "there is no subsong " + std::to_string(*range.subsong) + " (the song has " +
           std::to_string(subsongs) + ")";
  return "";
}

std::string CheckTimes(const SongRange& range, int64_t durationMs) {
  // The start must lie within the first pass, whatever the repeats; a start of 0 is still accepted
  // for a song of length 0.
  if (range.startMs && *range.startMs >= durationMs && !(*range.startMs == 0 && durationMs == 0))
    return "--start " + FormatDuration(*range.startMs) + " is past the song's end (" +
           FormatDuration(durationMs) + ")";
  // The end may reach into the repeats: 180000 ms with --repeat 2 allows up to 540000. Widening to
  // 64 bits first keeps repeat + 1 from overflowing.
  if (range.endMs && range.repeat >= 0 && *range.endMs > durationMs * (int64_t{range.repeat} + 1))
    return "--end " + FormatDuration(*range.endMs) + " is past the song's end (" +
           FormatDuration(durationMs * (int64_t{range.repeat} + 1)) + ")";
  return "";
}

int64_t PlayedMs(const SongRange& range, int64_t durationMs) {
  const int64_t start = range.startMs.value_or(0);
  // An end decides the length even when looping, so it is tested before the -1: start 30000 and
  // end 90000 give 60000. Without an end, 180000 ms with two repeats from 30000 gives 510000.
  if (range.endMs) return *range.endMs - start;
  if (range.repeat < 0) return -1;
  return durationMs * (int64_t{range.repeat} + 1) - start;
}

}  // namespace songvane::cli
