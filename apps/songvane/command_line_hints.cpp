/*
 * Turns a command line that failed to parse into one line naming the first word left over and, if
 * one is near, the word meant. UnknownWordMessage follows CLI11's result down to the chosen
 * subcommand, looks there and then in its parents for a leftover word, and has NearestWord rank
 * that subcommand's options or subcommands by EditDistance. The app must have been parsed already,
 * since the chosen subcommands and leftover words are read from it.
 */
#include "command_line_hints.h"

#include <algorithm>

namespace songvane::cli {

namespace {

// Edits between two words, a swap of neighbours counting as one.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; row and
  // column 0 stand for the empty word.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // "redner" against "render" costs 1 here, at i = j = 4, where two separate changes would
      // cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The words that `command` takes at this place: its options, or its subcommands.
std::vector<std::string> OptionNames(CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    for (const auto& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> SubcommandNames(CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

}  // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& known) {
  std::string best;
  // One above the edits allowed, because the test below is strict: 5 letters allow 1 edit, 6 allow
  // 2. On a tie the earlier candidate stays.
  size_t bestDistance = std::max<size_t>(1, word.size() / 3) + 1;
  for (const auto& candidate : known) {
    const size_t distance = EditDistance(word, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

std::string UnknownWordMessage(CLI::App& app) {
  // The innermost subcommand that was chosen holds the words it did not take.
  CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  std::vector<std::string> left;
  for (CLI::App* at = command; at != nullptr && left.empty(); at = at->get_parent())
    left = at->remaining(false);
  if (left.empty()) return "";
  const std::string& word = left.front();
  std::string path;  // "config get"
  // Walks from the inside out, so each name goes in front; stopping at `app` keeps the program's
  // name out.
  for (CLI::App* at = command; at != &app; at = at->get_parent())
    path = at->get_name() + (path.empty() ? "" : " " + path);
  const std::string where = path.empty() ? "" : " for " + path;
  if (word.size() > 1 && word[0] == '-') {
    // "--jbos=4" is compared as "--jbos", since a value would add to the distance.
    std::string name = word.substr(0, word.find('='));
    const std::string nearest = NearestWord(name, OptionNames(*command));
    return "unknown option \"" + name + "\"" + where +
           (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?");
  }
  const std::vector<std::string> subcommands = SubcommandNames(*command);
  if (subcommands.empty()) return "unexpected argument \"" + word + "\"" + where;
  const std::string nearest = NearestWord(word, subcommands);
  return "unknown subcommand \"" + word + "\"" + where +
         (nearest.empty() ? " (known: " + Joined(subcommands) + ")"
                          : "; did you mean \"" + nearest + "\"?");
}

}  // namespace songvane::cli
