#include "audio_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sndfile_library.h"
#include "tools/rename_no_replace.h"

namespace songvane::cli {

namespace {

struct FormatEntry {
  const char* name;
  AudioFormat format;
  int sndfileFormat;
  bool floats;
};

constexpr FormatEntry kFormats[] = {
    {"wav", AudioFormat::kWav16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
    {"wav24", AudioFormat::kWav24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
    {"wavf", AudioFormat::kWavFloat, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
    {"flac", AudioFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {"raw", AudioFormat::kRaw, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, false},
};

const FormatEntry& EntryOf(AudioFormat format) {
  for (const auto& entry : kFormats)
    if (entry.format == format) return entry;
  return kFormats[0];
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Describe(const std::string& path) {
  return path == "-" ? std::string("standard output") : path;
}

std::string SystemError(int error) { return std::strerror(error); }

// libsndfile's text for the last failure, without its "System error : " lead.
std::string SndfileError(const SndfileFunctions& sf, SNDFILE* file) {
  std::string text = sf.strerror(file);
  const std::string lead = "System error : ";
  if (text.rfind(lead, 0) == 0) text = text.substr(lead.size());
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

bool WriteAll(int fd, const char* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t sent = ::write(fd, data, size);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      error = sent < 0 ? errno : EIO;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The frames through libsndfile, whatever holds the bytes.
class SndfileOutput : public AudioOutput {
 public:
  bool Write(const int16_t* frames, std::size_t count, std::string& error) override {
    if (sf_->writef_short(file_, frames, static_cast<sf_count_t>(count)) ==
        static_cast<sf_count_t>(count))
      return true;
    return Failed(error);
  }
  bool Write(const float* frames, std::size_t count, std::string& error) override {
    if (sf_->writef_float(file_, frames, static_cast<sf_count_t>(count)) ==
        static_cast<sf_count_t>(count))
      return true;
    return Failed(error);
  }

 protected:
  bool Start(const OutputRequest& request, std::string& error,
             const std::function<SNDFILE*(SF_INFO&)>& open) {
    sf_ = Sndfile(error);
    if (!sf_) return false;
    SF_INFO info{};
    info.samplerate = request.sampleRate;
    info.channels = 2;
    info.format = EntryOf(request.format).sndfileFormat;
    file_ = open(info);
    if (!file_) {
      error = "cannot write " + Describe(request.path) + ": " + SndfileError(*sf_, nullptr);
      return false;
    }
    // Loud songs clip instead of wrapping round.
    sf_->command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    path_ = request.path;
    return true;
  }
  // Closes the encoder; false when the last of it could not be written.
  bool Close(std::string& error) {
    if (!file_) return true;
    int result = sf_->close(file_);
    file_ = nullptr;
    if (result != 0 && !failed_) {
      error = "cannot write " + Describe(path_) + ": " + sf_->error_number(result);
      failed_ = true;
    }
    return !failed_;
  }
  void Discard() {
    if (file_) sf_->close(file_);
    file_ = nullptr;
  }
  // The system's error where the bytes were written by this program (libsndfile then
  // knows only that they were not), else libsndfile's.
  virtual int WriteError() const { return 0; }
  bool Failed(std::string& error) {
    const int why = WriteError();
    error = "cannot write " + Describe(path_) + ": " +
            (why != 0 ? SystemError(why) : SndfileError(*sf_, file_));
    failed_ = true;
    return false;
  }

  const SndfileFunctions* sf_ = nullptr;  // set by Start
  SNDFILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};

// A file: a temporary file in the output's folder, put in place under the output's
// name by Commit. Where the file system allows, the temporary file has no name at all
// (O_TMPFILE), so that nothing is left behind whatever ends the program, and any name
// the folder takes can be the output's; elsewhere it has a short name of its own,
// removed when the output is abandoned. The folder is opened once: the file lands in
// the folder that was there when the render started, even if a link to it changes.
class FileOutput : public SndfileOutput {
 public:
  ~FileOutput() override {
    Discard();
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    if (folder_ >= 0) ::close(folder_);
  }

  bool Open(const OutputRequest& request, std::string& error) {
    request_ = request;
    name_ = NameOf(request.path);
    folder_ = ::open(FolderOf(request.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return Fail(errno, error);
    if (!Refused(error)) return false;
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Without unnamed files here (EOPNOTSUPP, or EISDIR on old kernels): a short name.
    if (fd_ < 0 && (fd_ = CreateNamed(temporary_)) < 0) return Fail(errno, error);
    return Start(request, error,
                 [this](SF_INFO& info) { return sf_->open_fd(fd_, SFM_WRITE, &info, SF_FALSE); });
  }

  bool Commit(std::string& error) override {
    if (!Close(error)) return false;
    // The permissions a new file gets from the umask (a named temporary one has 0600).
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) return Fail(errno, error);
    // Looked at again: the output may have appeared while the song rendered.
    bool replacing = false;
    if (!Refused(error, &replacing)) return false;
    // A rename over an existing file must not leave it empty after a power cut, so the
    // new content reaches the disk first. A new name loses nothing if it does not, and
    // syncing every file of a batch would make the disk, not the mixing, set the pace.
    if (replacing && ::fsync(fd_) != 0) return Fail(errno, error);
    // An unnamed file is linked in through its descriptor, so that stays open until then.
    if (temporary_.empty() && !LinkUnnamed(error)) return false;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int why = errno;
      if (linked_) ::unlinkat(folder_, name_.c_str(), 0);
      return Fail(why, error);
    }
    if (linked_) return true;
    int result = request_.replace
                     ? ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str())
                     : tools::RenameNoReplace(folder_, temporary_.c_str(), folder_, name_.c_str());
    if (result != 0 && errno == EEXIST) {
      error = "cannot write " + request_.path + ": it exists (--force replaces it)";
      return false;
    }
    if (result != 0) return Fail(errno, error);
    temporary_.clear();
    return true;
  }

 private:
  // Creates a new file under a short unused name in the folder; its descriptor and the
  // name, or -1 with errno.
  int CreateNamed(std::string& name) const {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      char candidate[32];
      std::snprintf(candidate, sizeof candidate, ".songvane-%08x.part", unsigned(random()));
      // O_EXCL: an existing name, a link included, is never opened.
      int fd = ::openat(folder_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        name = candidate;
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }

  // Gives the unnamed file a name: the output's own (a link never replaces), or, to
  // replace it, a short temporary one that the rename then moves over it.
  bool LinkUnnamed(std::string& error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    auto link = [&](const char* name) {
      if (::linkat(AT_FDCWD, self.c_str(), folder_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
      // Without /proc: by the descriptor itself, where the process may.
      if (errno == ENOENT && ::linkat(fd_, "", folder_, name, AT_EMPTY_PATH) == 0) return 0;
      return -1;
    };
    if (!request_.replace) {
      if (link(name_.c_str()) == 0) {
        linked_ = true;
        return true;
      }
      if (errno == EEXIST)
        error = "cannot write " + request_.path + ": it exists (--force replaces it)";
      else
        Fail(errno, error);
      return false;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      char candidate[32];
      std::snprintf(candidate, sizeof candidate, ".songvane-%08x.part", unsigned(random()));
      if (link(candidate) == 0) {
        temporary_ = candidate;
        return true;
      }
      if (errno != EEXIST) break;
    }
    return Fail(errno, error);
  }

  // False with `error` when the output may not be written: it exists (without
  // --force), it is the input, or it is not a regular file.
  // `exists`, when given, tells whether anything is at the output's name.
  bool Refused(std::string& error, bool* exists = nullptr) const {
    struct stat output {};
    const bool there = ::fstatat(folder_, name_.c_str(), &output, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists != nullptr) *exists = there;
    if (!there) return true;
    struct stat input {};
    if (!request_.input.empty() && ::stat(request_.input.c_str(), &input) == 0 &&
        input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
      error = "cannot write " + request_.path + ": it is the input file";
      return false;
    }
    if (!S_ISREG(output.st_mode)) {
      error = "cannot write " + request_.path + ": it exists and is not a regular file";
      return false;
    }
    if (!request_.replace) {
      error = "cannot write " + request_.path + ": it exists (--force replaces it)";
      return false;
    }
    return true;
  }

  bool Fail(int why, std::string& error) const {
    error = "cannot write " + request_.path + ": " + SystemError(why);
    return false;
  }

  OutputRequest request_;
  std::string name_;       // the output's name in its folder
  std::string temporary_;  // the temporary file's name in the folder; "" while unnamed
  int folder_ = -1;
  int fd_ = -1;
  bool linked_ = false;  // the unnamed file is at the output's name already
};

// Standard output. Raw PCM goes straight out; the formats with a header are encoded in
// memory and sent by Commit.
class StdoutOutput : public SndfileOutput {
 public:
  ~StdoutOutput() override { Discard(); }

  bool Open(const OutputRequest& request, std::string& error) {
    stream_ = request.format == AudioFormat::kRaw;
    io_.get_filelen = [](void* user) -> sf_count_t {
      return static_cast<sf_count_t>(static_cast<StdoutOutput*>(user)->bytes_.size());
    };
    io_.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      auto& self = *static_cast<StdoutOutput*>(user);
      sf_count_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? self.at_
                                             : static_cast<sf_count_t>(self.bytes_.size());
      if (self.stream_) return self.at_;  // raw PCM never seeks
      self.at_ = std::max<sf_count_t>(0, base + offset);
      return self.at_;
    };
    io_.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io_.write = [](const void* data, sf_count_t count, void* user) -> sf_count_t {
      return static_cast<StdoutOutput*>(user)->Put(static_cast<const char*>(data), count);
    };
    io_.tell = [](void* user) -> sf_count_t { return static_cast<StdoutOutput*>(user)->at_; };
    return Start(request, error,
                 [this](SF_INFO& info) { return sf_->open_virtual(&io_, SFM_WRITE, &info, this); });
  }

  bool Commit(std::string& error) override {
    if (!Close(error)) return false;
    if (writeError_ != 0) return Fail(writeError_, error);
    if (!stream_ && !WriteAll(STDOUT_FILENO, bytes_.data(), bytes_.size(), writeError_))
      return Fail(writeError_, error);
    return true;
  }

 private:
  sf_count_t Put(const char* data, sf_count_t count) {
    if (stream_) {
      if (writeError_ != 0 ||
          !WriteAll(STDOUT_FILENO, data, static_cast<size_t>(count), writeError_))
        return 0;
      at_ += count;
      return count;
    }
    size_t end = static_cast<size_t>(at_) + static_cast<size_t>(count);
    if (bytes_.size() < end) bytes_.resize(end);
    std::memcpy(bytes_.data() + at_, data, static_cast<size_t>(count));
    at_ += count;
    return count;
  }

  bool Fail(int why, std::string& error) {
    error = "cannot write standard output: " + SystemError(why);
    return false;
  }
  int WriteError() const override { return writeError_; }

  SF_VIRTUAL_IO io_{};
  std::vector<char> bytes_;
  sf_count_t at_ = 0;
  bool stream_ = false;
  int writeError_ = 0;
};

}  // namespace

std::optional<AudioFormat> AudioFormatByName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const auto& entry : kFormats)
    if (lower == entry.name) return entry.format;
  return std::nullopt;
}

std::optional<AudioFormat> AudioFormatByExtension(const std::string& path) {
  const std::string name = NameOf(path);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string extension = Lower(name.substr(dot + 1));
  if (extension == "wav") return AudioFormat::kWav16;
  if (extension == "flac") return AudioFormat::kFlac;
  if (extension == "raw" || extension == "pcm") return AudioFormat::kRaw;
  return std::nullopt;
}

std::string AudioFormatNames() {
  std::string names;
  for (const auto& entry : kFormats) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

bool TakesFloat(AudioFormat format) { return EntryOf(format).floats; }

std::unique_ptr<AudioOutput> AudioOutput::Open(const OutputRequest& request, std::string& error) {
  if (request.path == "-") {
    auto output = std::make_unique<StdoutOutput>();
    if (!output->Open(request, error)) return nullptr;
    return output;
  }
  auto output = std::make_unique<FileOutput>();
  if (!output->Open(request, error)) return nullptr;
  return output;
}

}  // namespace songvane::cli
