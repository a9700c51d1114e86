#include "capture/CaptureFile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "system/Failure.h"
#include "system/FileMove.h"
#include "system/FileRead.h"
#include "system/FileReplace.h"
#include "system/Paths.h"

bool CaptureFileExists(const std::string& name) { return file_system::IsPlainFile(name); }

CaptureFileReader::CaptureFileReader(const std::string& name)
    : name_(name), file_(file_system::FileReader::Open(name)) {
  if (!file_) throw FailureError({FailureKind::Load, "Datei " + name + " kann nicht geöffnet werden", {}, {}, {}});
}

CaptureFileReader::~CaptureFileReader() = default;

std::size_t CaptureFileReader::Size() const {
  return static_cast<std::size_t>(std::min<std::uint64_t>(file_->Size(), SIZE_MAX));
}

std::size_t CaptureFileReader::Read(char* into, std::size_t room) {
  const std::optional<std::size_t> got = file_->Read(into, room);
  if (!got) throw FailureError({FailureKind::Load, "Datei " + name_ + " kann nicht geöffnet werden", {}, {}, {}});
  return *got;
}

std::string BackupFileName(const std::string& captureFileName, std::string_view separators) {
  const auto cut = captureFileName.find_last_of(separators);
  std::string name = cut == std::string::npos ? captureFileName : captureFileName.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".BAK";
}

std::string BackupFileName(const std::string& captureFileName) {
  return BackupFileName(captureFileName, file_system::PathSeparators());
}

namespace {

// The permissions of capture files moved to their backup copies in this run; the
// recovery file's thread asks for them too.
std::mutex permissionsMutex;
std::map<std::string, file_system::FilePermissions> movedPermissions;

}  // namespace

void MoveToBackup(const std::string& captureFileName) {
  if (const file_system::FilePermissions permissions = file_system::PermissionsOf(captureFileName); permissions.known) {
    const std::lock_guard lock(permissionsMutex);
    movedPermissions[captureFileName] = permissions;
  }
  file_system::MoveNoReplace(captureFileName, BackupFileName(captureFileName));
}

file_system::FilePermissions CaptureFilePermissions(const std::string& captureFileName) {
  if (const file_system::FilePermissions permissions = file_system::PermissionsOf(captureFileName); permissions.known)
    return permissions;
  const std::lock_guard lock(permissionsMutex);
  const auto moved = movedPermissions.find(captureFileName);
  return moved == movedPermissions.end() ? file_system::FilePermissions{} : moved->second;
}

void WriteCaptureFile(const std::string& name, std::string_view text) {
  WriteCaptureFile(name, std::span<const std::string_view>(&text, 1));
}

void WriteCaptureFile(const std::string& name, std::span<const std::string_view> pieces) {
  switch (file_system::WriteFileSafely(name, pieces, CaptureFilePermissions(name))) {
    case file_system::WriteFault::None: return;
    case file_system::WriteFault::CannotCreate:
      throw FailureError({FailureKind::Write, "Datei " + name + " kann nicht erstellt werden", {}, {}, {}});
    case file_system::WriteFault::ShortWrite:
      throw FailureError({FailureKind::Write, "Stream-Write-Fehler", {}, {}, {}});
  }
}

void RemoveLeftoverTemporaryFiles(const std::string& captureFileName) {
  file_system::RemoveLeftoverTemporaries(ResolvePath(captureFileName).path);
  file_system::RemoveLeftoverTemporaries(BackupFileName(captureFileName));
}
