// A new, empty folder that only its owner may enter, removed with everything
// in it when it goes.
#pragma once

#include <filesystem>

class ScratchFolder {
 public:
  enum class Current {
    Enter,  // the folder is the current directory while it lives
    Stay,   // the current directory stays where it is
  };

  // Under the system's temporary folder, or under `parent`.
  explicit ScratchFolder(Current current = Current::Enter,
                         const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};
