#include "capture/CaptureFile.h"

#include <algorithm>
#include <cstdint>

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

void MoveToBackup(const std::string& captureFileName) {
  file_system::MoveNoReplace(captureFileName, BackupFileName(captureFileName));
}

void WriteCaptureFile(const std::string& name, std::string_view text, const file_system::FilePermissions& permissions) {
  WriteCaptureFile(name, std::span<const std::string_view>(&text, 1), permissions);
}

void WriteCaptureFile(const std::string& name, std::span<const std::string_view> pieces,
                      const file_system::FilePermissions& permissions) {
  switch (file_system::WriteFileSafely(name, pieces, permissions)) {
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
