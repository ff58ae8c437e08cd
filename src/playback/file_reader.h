// Reads a module file into memory, safely: regular files only, size capped.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace songvane::playback {

// No module comes near this; it keeps /dev/zero-like surprises and huge files out.
inline constexpr size_t kMaxModuleBytes = 256u * 1024 * 1024;

// The file's bytes, or nothing when the path is not a readable regular file of
// 1..maxBytes bytes. Never blocks on FIFOs or devices: the file is opened with
// O_NONBLOCK and its type checked with fstat before anything is read.
std::optional<std::vector<std::byte>> ReadRegularFile(const char* path,
                                                      size_t maxBytes = kMaxModuleBytes);

}  // namespace songvane::playback
