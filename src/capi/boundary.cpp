/*
 * Carries failures across the C boundary and hands texts and handle numbers to C callers. Fail
 * writes a number and a text into a record of the calling thread and returns the code, so a caller
 * can fail in one return statement; the last-error functions read that record. Success leaves the
 * record alone, so it is meaningful only after a call that failed.
 */
#include "capi/boundary.h"

#include <cstring>

#include "songvane/version.h"

namespace songvane::capi {

namespace {

struct LastError {
  std::string message;
  int32_t number = 0;
};

LastError& ThreadLastError() noexcept {
  // One record per thread, made on its first use there, so threads never overwrite each other's
  // error.
  thread_local LastError last;
  return last;
}

}  // namespace

songvane_result Fail(songvane_result code, int32_t number, const char* message) noexcept {
  LastError& last = ThreadLastError();
  // Stored before the text, whose copy can fail for lack of memory.
  last.number = number;
  try {
    last.message = message != nullptr ? message : "";
  } catch (...) {
    last.message.clear();  // no memory for the text: the code still tells
  }
  return code;
}

songvane_result Fail(songvane_result code, const char* message) noexcept {
  return Fail(code, 0, message);
}

// Several numbers share one code; the exact one stays readable as the last error number. An entry
// point that cannot be bound raises 453, which becomes SONGVANE_ERROR_ENGINE here.
songvane_result CodeOf(int32_t number) noexcept {
  switch (number) {
    case errors::kOutOfRange:
    case errors::kOverflow:
      return SONGVANE_ERROR_OUT_OF_RANGE;
    case errors::kInvalidValue:
      return SONGVANE_ERROR_INVALID_ARGUMENT;
    case errors::kBadFileFormat:
    case errors::kFileNotFound:
    case errors::kPathNotFound:
    case errors::kPermissionDenied:
      return SONGVANE_ERROR_LOAD_FAILED;
    case errors::kLibraryNotLoaded:
    case errors::kEntryPointMissing:
      return SONGVANE_ERROR_ENGINE;
    case 7:  // "Out of memory"
      return SONGVANE_ERROR_OUT_OF_MEMORY;
    default:
      return SONGVANE_ERROR_FAILED;
  }
}

uintptr_t NextHandle() noexcept {
  // Steps of 16 from an odd-looking start: handles look like aligned addresses to a
  // debugger yet point at nothing.
  static std::atomic<uintptr_t> next{0x5a000};
  // Gives 0x5a000, then 0x5a010, and so on. Relaxed order is enough, since only the uniqueness of
  // the numbers counts.
  return next.fetch_add(16, std::memory_order_relaxed);
}

songvane_result CopyText(const std::string& text, char* buffer, std::size_t size,
                         std::size_t* needed) noexcept {
  const std::size_t need = text.size() + 1;
  // Written before the checks, so a caller whose buffer is too small still learns the size.
  if (needed != nullptr) *needed = need;
  if (buffer == nullptr && size == 0) return SONGVANE_OK;  // only the size was asked
  if (buffer == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "buffer is NULL");
  // The text is never cut short: "abc" needs 4 bytes, and a buffer of 3 gets an empty string and
  // the error.
  if (size < need) {
    if (size > 0) buffer[0] = '\0';
    return Fail(SONGVANE_ERROR_BUFFER_TOO_SMALL, "the buffer is too small for the text");
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return SONGVANE_OK;
}

}  // namespace songvane::capi

extern "C" {

const char* songvane_version(void) { return songvane::Version(); }
int32_t songvane_version_number(void) { return songvane::VersionNumber(); }

const char* songvane_error_string(int code) {
  switch (code) {
    case SONGVANE_OK:
      return "no error";
    case SONGVANE_ERROR_NULL_ARGUMENT:
      return "a required argument is NULL";
    case SONGVANE_ERROR_INVALID_HANDLE:
      return "invalid handle (closed, never opened, or of another kind)";
    case SONGVANE_ERROR_WRONG_THREAD:
      return "the Player is used from another thread than the one that created it";
    case SONGVANE_ERROR_BUFFER_TOO_SMALL:
      return "the buffer is too small";
    case SONGVANE_ERROR_OUT_OF_RANGE:
      return "out of range";
    case SONGVANE_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case SONGVANE_ERROR_LOAD_FAILED:
      return "the file could not be loaded";
    case SONGVANE_ERROR_ENGINE:
      return "the engine library could not be loaded";
    case SONGVANE_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case SONGVANE_ERROR_FAILED:
      return "the library reported a failure";
    case SONGVANE_ERROR_INTERNAL:
      return "internal error";
    default:
      return "unknown error";
  }
}

// Points into the calling thread's record, so the next failure on this thread may change or free
// the text. A host that keeps it must copy it.
const char* songvane_last_error_message(void) {
  return songvane::capi::ThreadLastError().message.c_str();
}

int32_t songvane_last_error_number(void) { return songvane::capi::ThreadLastError().number; }

}  // extern "C"
