/*
 * Gives POSIX tests a folder that may hold mounts and read-only parts, and lets tests started as
 * root act for a while as an ordinary user. Mounts made through the fixture are remembered and
 * undone before the folder is removed.
 */
#include "TempFolder.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
}

void TempFolderTest::SetUp() {
  CaptureFileFolder::SetUp();
  // Open to every user, for the tests that act as an ordinary one.
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
}

void TempFolderTest::TearDown() {
  // The latest mount goes first, as it may lie inside an earlier one; detaching works even while a
  // file there is open.
  for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) ::umount2(mount->c_str(), MNT_DETACH);
  // Folders a test made read-only must take the removal of what they hold.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
    if (entry.is_directory() && !entry.is_symlink())
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  CaptureFileFolder::TearDown();
}

bool TempFolderTest::MountTmpfs(const std::string& name, const std::string& options) {
  const auto point = folder_ / name;
  std::filesystem::create_directory(point);
  if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  mounts_.push_back(point);
  return true;
}

bool TempFolderTest::RemountReadOnly(const std::string& name) {
  return ::mount("tmpfs", (folder_ / name).c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void GiveToOrdinaryUser(const std::filesystem::path& path) {
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
}

OrdinaryUser::OrdinaryUser() : wasRoot_(::geteuid() == 0) {
  // The group changes first, because without root's user id it no longer could; the destructor
  // goes the opposite way. A failed switch aborts rather than let later checks run as the wrong
  // user.
  if (wasRoot_ && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) std::abort();
}

OrdinaryUser::~OrdinaryUser() {
  if (wasRoot_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}
