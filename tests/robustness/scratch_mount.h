// A small tmpfs mounted for one test, in a mount namespace of this process's own so
// that nothing outside sees it and nothing stays mounted if the test dies. Needs
// root (CAP_SYS_ADMIN); tests skip when Mount returns nullptr.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace songvane::robustness {

class ScratchMount {
 public:
  static std::unique_ptr<ScratchMount> Mount(std::size_t bytes, std::string& whyNot);
  ~ScratchMount();  // unmounts and removes the mount point
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  const std::string& Path() const { return path_; }
  // Fills the file system until a write fails with "no space left"; returns false
  // when it could not be filled.
  bool Fill();
  // Frees what Fill took.
  void Unfill();
  // Remounts read-only, or writable again (true on success).
  bool MakeReadOnly();
  bool MakeWritable();

 private:
  explicit ScratchMount(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace songvane::robustness
