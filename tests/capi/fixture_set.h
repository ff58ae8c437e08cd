// The fixture modules of the C API's tests and of the Python package's tests: every
// format, subsongs, a song message, a song that never ends and a file that is no
// module, written by the module generator into one folder.
#pragma once

#ifdef __cplusplus
#include <string>
#include <vector>

namespace songvane::capi_tests {

struct Fixture {
  std::string file;  // the name in the folder
  bool module;       // false: a file that must not load
};

// Writes every fixture into `folder` (which must exist); false when one cannot be
// written.
bool WriteFixtureSet(const std::string& folder);
const std::vector<Fixture>& FixtureSet();

}  // namespace songvane::capi_tests

extern "C" {
#endif

/* For the C tests: writes the set into `folder`; 1 on success. */
int capi_write_fixtures(const char* folder);

#ifdef __cplusplus
}
#endif
