// The subcommands. Each Add* function registers one on the application; when CLI11
// picks it, its callback runs the command and leaves its exit code in `exitCode`.
#pragma once

#include <CLI/CLI.hpp>

#include "console.h"

namespace songvane::cli {

struct CommandContext {
  Console console;
  int exitCode = kExitOk;
};

void AddConfigCommand(CLI::App& app, CommandContext& context);
void AddInfoCommand(CLI::App& app, CommandContext& context);
void AddRenderCommand(CLI::App& app, CommandContext& context);
void AddPlayCommand(CLI::App& app, CommandContext& context);
void AddAutomationCommand(CLI::App& app, CommandContext& context);

}  // namespace songvane::cli
