/*
 * Finds out from the file itself why a module did not load and adds that to the control's failure
 * text. WhyNotLoaded rules out what stat can tell, then reads the start of the file and looks for
 * a format tag. WithLoadFailureReason appends the answer to a finished text, while the message
 * service passes it as one more parameter; both know the failure by its opening words.
 */
#include "load_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace songvane::cli {

namespace {

// The player's own limit on a module file's size (its file reader refuses larger ones).
constexpr off_t kMaxModuleBytes = off_t{256} * 1024 * 1024;

// The control's load failure text starts so, with the file name for %1.
constexpr const char* kLoadFailureLead = "Unable to load module '";

// The size test comes first: compare throws when `at` lies past the end, as it would for a short
// file.
bool Holds(const std::string& bytes, std::size_t at, const char* tag) {
  const std::size_t length = std::strlen(tag);
  return bytes.size() >= at + length && bytes.compare(at, length, tag) == 0;
}

// The classic format the file's first bytes name (XM, IT, S3M, MOD), or "". Only these
// four are looked for: a file of another format that fails is told as no module.
std::string FormatByHeader(const std::string& bytes) {
  if (Holds(bytes, 0, "Extended Module:")) return "XM";
  if (Holds(bytes, 0, "IMPM")) return "IT";
  if (Holds(bytes, 44, "SCRM")) return "S3M";
  for (const char* tag : {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "CD81", "OKTA"})
    if (Holds(bytes, 1080, tag)) return "MOD";
  // Tags that carry a channel count: "5CHN" matches at 1081, "12CH" at 1082.
  if (bytes.size() >= 1084 && std::isdigit(static_cast<unsigned char>(bytes[1080])) &&
      (Holds(bytes, 1082, "CH") || Holds(bytes, 1081, "CHN")))
    return "MOD";
  return "";
}

class ExplainingMessageService : public MessageService {
 public:
  explicit ExplainingMessageService(std::shared_ptr<MessageService> inner)
      : inner_(std::move(inner)) {}
  void ShowMessage(const std::string& text, const ValueList& params) override {
    // Exactly one parameter is required, so that the reason added below becomes %2.
    if (text.rfind(kLoadFailureLead, 0) == 0 && params.size() == 1 && params[0].IsString()) {
      ValueList withReason = params;
      withReason.emplace_back(WhyNotLoaded(params[0].AsString()));
      inner_->ShowMessage(text + " (%2)", withReason);
      return;
    }
    inner_->ShowMessage(text, params);
  }

 private:
  std::shared_ptr<MessageService> inner_;
};

}  // namespace

std::string WhyNotLoaded(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "no such file"
                           : "cannot reach it: " + std::string(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_size == 0) return "the file is empty";
  if (info.st_size > kMaxModuleBytes) return "the file is larger than the 256 MB a module may have";
  // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "cannot read it: " + std::string(std::strerror(errno));
  // 1084 bytes reach just past the four-byte MOD tag at 1080.
  std::string bytes(1084, '\0');
  const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
  // Kept before close, which may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (got < 0) return "cannot read it: " + std::string(std::strerror(why));
  // Cut to what was read, so the zero filling does not count as file content.
  bytes.resize(static_cast<std::size_t>(got));
  const std::string format = FormatByHeader(bytes);
  if (format.empty()) return "it is not a module the player can read";
  return "it looks like an " + format + " module but is damaged or cut short";
}

std::string WithLoadFailureReason(const std::string& message, const std::string& path) {
  if (message.rfind(kLoadFailureLead, 0) != 0) return message;
  return message + " (" + WhyNotLoaded(path) + ")";
}

std::shared_ptr<MessageService> ExplainingLoadFailures(std::shared_ptr<MessageService> inner) {
  return std::make_shared<ExplainingMessageService>(std::move(inner));
}

}  // namespace songvane::cli
