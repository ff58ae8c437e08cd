// libsndfile, opened at run time the first time a file is written: the command maps
// it (and the FLAC, Vorbis, Opus and MP3 encoders it pulls in) only for a render, not
// for `info` or `play`.
//
// Threading: Sndfile() may be called from any thread; the library stays loaded for the
// life of the process.
#pragma once

#include <sndfile.h>

#include <string>

namespace songvane::cli {

// The libsndfile functions the writers use.
struct SndfileFunctions {
  decltype(&::sf_open_fd) open_fd;
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_writef_short) writef_short;
  decltype(&::sf_writef_float) writef_float;
  decltype(&::sf_command) command;
  decltype(&::sf_close) close;
  decltype(&::sf_strerror) strerror;
  decltype(&::sf_error_number) error_number;
};

// The functions, loaded on the first call; null with `error` set when libsndfile or
// one of them cannot be loaded.
const SndfileFunctions* Sndfile(std::string& error);

}  // namespace songvane::cli
