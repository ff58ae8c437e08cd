// What to tell a user whose command line holds a word the program does not know: the
// word, where it was not understood, and the nearest subcommand or option.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace songvane::cli {

// The known word nearest to `word` when it is close enough to be a slip of the fingers
// (a letter left out, added, changed or two swapped, about one in three at most), or "".
std::string NearestWord(const std::string& word, const std::vector<std::string>& known);

// After CLI11 gave up on `app`'s command line: one line naming the first word it did
// not understand, and the subcommand or option meant if one is near ("unknown
// subcommand \"rendr\"; did you mean \"render\"?"), or "" when every word was known (the
// error is then of another kind, and CLI11's own text says it best).
std::string UnknownWordMessage(CLI::App& app);

}  // namespace songvane::cli
