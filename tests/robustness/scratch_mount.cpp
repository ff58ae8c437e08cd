/*
 * Mounts a size-limited tmpfs on a fresh temporary folder and switches it between writable, full
 * and read-only for fault tests. Mount first moves the process into its own mount namespace, then
 * returns an object that owns both folder and mount, or nullptr with the reason in whyNot.
 * Destroying the object undoes both.
 */
#include "robustness/scratch_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace songvane::robustness {
namespace {

constexpr const char* kFiller = "/.filler";

// Once per process: a private copy of the mount table, so our mounts stay ours.
bool PrivateMounts(std::string& whyNot) {
  // The outcome is kept, failure included, so later calls repeat the same answer and reason.
  // Marking / recursively private matters because a new namespace can inherit shared propagation,
  // which would pass mounts back out.
  static int state = 0;  // 0 untried, 1 ok, -1 failed
  static std::string reason;
  if (state == 0) {
    if (geteuid() != 0) {
      reason = "needs root to mount a tmpfs";
    } else if (unshare(CLONE_NEWNS) != 0) {
      reason = std::string("unshare: ") + std::strerror(errno);
    } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("private mounts: ") + std::strerror(errno);
    }
    state = reason.empty() ? 1 : -1;
  }
  whyNot = reason;
  return state == 1;
}

}  // namespace

std::unique_ptr<ScratchMount> ScratchMount::Mount(std::size_t bytes, std::string& whyNot) {
  if (!PrivateMounts(whyNot)) return nullptr;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "songvane-scratch-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    whyNot = "no temporary folder";
    return nullptr;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", pattern.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    whyNot = std::string("mount tmpfs: ") + std::strerror(errno);
    rmdir(pattern.c_str());
    return nullptr;
  }
  return std::unique_ptr<ScratchMount>(new ScratchMount(pattern));
}

ScratchMount::~ScratchMount() {
  // Detaching works even while files are still open, and leaves an empty folder for rmdir.
  umount2(path_.c_str(), MNT_DETACH);
  rmdir(path_.c_str());
}

bool ScratchMount::Fill() {
  int fd = open((path_ + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(4096, 'x');
  bool full = false;
  // A short write just loops again; only a failing one ends the loop, and only ENOSPC counts as
  // full.
  for (;;) {
    ssize_t n = write(fd, block.data(), block.size());
    if (n < 0) {
      full = errno == ENOSPC;
      break;
    }
  }
  // Single bytes until not even one fits.
  while (write(fd, "x", 1) == 1) {
  }
  close(fd);
  return full;
}

void ScratchMount::Unfill() { unlink((path_ + kFiller).c_str()); }

bool ScratchMount::MakeReadOnly() {
  // The kernel refuses this while a file here is open for writing.
  return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool ScratchMount::MakeWritable() {
  return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, nullptr) == 0;
}

}  // namespace songvane::robustness
