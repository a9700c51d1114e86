#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureFileFolder.h"

// The capture-file folder of CaptureFileFolder.h, open to every user, with
// what only POSIX tests need.
class TempFolderTest : public CaptureFileFolder {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Mounts a tmpfs with `options` at the folder `name` inside the test folder;
  // false when this process may not mount.
  bool MountTmpfs(const std::string& name, const std::string& options);
  // Makes a mounted tmpfs read-only.
  bool RemountReadOnly(const std::string& name);

 private:
  std::vector<std::filesystem::path> mounts_;
};

// Hands a file or folder to the ordinary user that OrdinaryUser acts as, when
// the tests run as root.
void GiveToOrdinaryUser(const std::filesystem::path& path);

// While it lives the process acts as an ordinary user, so that permission bits
// hold for tests run as root. Does nothing when the tests run as another user.
class OrdinaryUser {
 public:
  OrdinaryUser();
  ~OrdinaryUser();
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

 private:
  bool wasRoot_;
};
