// Placeholder until the file commands land.
#include "fileops/file_commands.h"

namespace songvane::fileops {

bool Delete(FileCommandContext&) { return false; }
bool DoFileOperation(int16_t, FileCommandContext&) { return false; }

}  // namespace songvane::fileops
