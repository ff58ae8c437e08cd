/*
 * Converts between typed times and milliseconds. ParseTime splits the text at colons, has
 * ParseField check each piece and folds the pieces together in base 60, while FormatDuration does
 * the reverse for messages.
 */
#include "time_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace songvane::cli {

namespace {

// A field of digits with an optional fraction ("07", "30.25"); -1 when it is not one.
double ParseField(const std::string& field, bool fractionAllowed) {
  // Empty fields are refused here, which rules out "", ":30" and "1:".
  if (field.empty()) return -1;
  size_t dots = 0;
  for (char c : field) {
    if (c == '.') {
      ++dots;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return -1;
    }
  }
  if (dots > (fractionAllowed ? 1u : 0u) || field == ".") return -1;
  // Only digits and at most one dot get this far, so the result is never negative and -1 is free
  // to mean failure. A very long run of digits can still give infinity, which ParseTime refuses.
  return std::strtod(field.c_str(), nullptr);
}

}  // namespace

std::optional<int64_t> ParseTime(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
    fields.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  fields.push_back(text.substr(start));
  if (fields.size() > 3) return std::nullopt;

  double seconds = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    double value = ParseField(fields[i], last);
    if (value < 0) return std::nullopt;
    // Below the first field, minutes and seconds stay under 60.
    if (i > 0 && value >= 60) return std::nullopt;
    // "1:02:03.5" runs 1, then 62, then 3723.5 seconds, and so returns 3723500. The first field
    // has no limit of 60, so "90:00" is 5400 seconds.
    seconds = seconds * 60 + value;
  }
  // A century is plenty, and keeps the milliseconds far inside int64_t.
  if (!std::isfinite(seconds) || seconds > 100.0 * 365 * 24 * 3600) return std::nullopt;
  return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

std::string FormatDuration(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t millis = ms % 1000;
  const int64_t seconds = ms / 1000 % 60;
  const int64_t minutes = ms / 60000;
  auto pad = [](int64_t value, int width) {
    std::string digits = std::to_string(value);
    // The comparison guards the unsigned subtraction, which would wrap if the digits were already
    // wider than the field.
    return std::string(digits.size() < size_t(width) ? width - digits.size() : 0, '0') + digits;
  };
  std::string clock = minutes >= 60 ? std::to_string(minutes / 60) + ":" + pad(minutes % 60, 2)
                                    : std::to_string(minutes);
  return clock + ":" + pad(seconds, 2) + "." + pad(millis, 3);
}

}  // namespace songvane::cli
