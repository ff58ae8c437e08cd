// The one error type of the system: a failure carries a number, a source and a
// description, as automation errors do. Every public call documents which of these
// it throws.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "songvane/export.h"

namespace songvane {

class SONGVANE_API Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// Error numbers used across the system (the classic automation run-time numbers where
// one exists, so that hosts recognise them).
namespace errors {
inline constexpr int32_t kOverflow = 6;              // "Overflow"
inline constexpr int32_t kOutOfRange = 9;            // "Subscript out of range"
inline constexpr int32_t kLibraryNotLoaded = 48;     // "Error in loading DLL"
inline constexpr int32_t kFileNotFound = 53;         // "File not found"
inline constexpr int32_t kFileExists = 58;           // "File already exists"
inline constexpr int32_t kPermissionDenied = 70;     // "Permission denied"
inline constexpr int32_t kPathNotFound = 76;         // "Path not found"
inline constexpr int32_t kBadFileFormat = 321;       // "Invalid file format"
inline constexpr int32_t kInvalidValue = 380;        // "Invalid property value"
inline constexpr int32_t kDeviceIO = 57;             // "Device I/O error"
inline constexpr int32_t kDiskFull = 61;             // "Disk full"
inline constexpr int32_t kClassNotRegistered = 429;  // "ActiveX component can't create object"
inline constexpr int32_t kEntryPointMissing = 453;   // "Can't find DLL entry point"
inline constexpr int32_t kTooManyItems = static_cast<int32_t>(0x80040200);  // AfxFormatString
}  // namespace errors

inline Error OverflowError(const std::string& source) {
  return Error(errors::kOverflow, source, "Overflow");
}
inline Error OutOfRangeError(const std::string& source) {
  return Error(errors::kOutOfRange, source, "Subscript out of range");
}

}  // namespace songvane
