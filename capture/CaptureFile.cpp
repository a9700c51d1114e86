/*
 * Reads, renames and rewrites the capture file through the file_system helpers, and puts this
 * program's own message on the failures of opening, reading and writing. Those failures, whether
 * thrown by the reader or returned by the write, pass through Throw, which changes only the
 * message and leaves the rest of the Failure as it came. The backup name is derived from the text
 * of the name alone, so the move and the later cleanup arrive at the same file.
 */
#include "capture/CaptureFile.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "system/Failure.h"
#include "system/FileMove.h"
#include "system/FileRead.h"
#include "system/FileReplace.h"
#include "system/Paths.h"

namespace {

// The capture file's messages, one for each kind of failure of its own.
std::string CaptureFileMessage(FailureKind kind, const std::string& name) {
  switch (kind) {
    case FailureKind::Load: return "Datei " + name + " kann nicht geöffnet werden";
    case FailureKind::Create: return "Datei " + name + " kann nicht erstellt werden";
    case FailureKind::Write: return "Stream-Write-Fehler";
    // Throw stores this empty text too, over any message the failure carried.
    default: return {};
  }
}

// The system's failure of a step on the capture file `name`, with its message.
[[noreturn]] void Throw(Failure failure, const std::string& name) {
  failure.message = CaptureFileMessage(failure.kind, name);
  throw FailureError(std::move(failure));
}

}  // namespace

bool CaptureFileExists(const std::string& name) { return file_system::IsPlainFile(name); }

CaptureFileReader::CaptureFileReader(const std::string& name) : name_(name) {
  try {
    file_ = file_system::FileReader::Open(name);
  } catch (const FailureError& failed) {
    Throw(failed.failure(), name);
  }
}

// Defined here because the header only declares FileReader, and unique_ptr needs the complete type
// to delete it.
CaptureFileReader::~CaptureFileReader() = default;

std::size_t CaptureFileReader::Size() const {
  // Where size_t has 32 bits, a 5 GiB file gives SIZE_MAX instead of wrapping to 1 GiB.
  return static_cast<std::size_t>(std::min<std::uint64_t>(file_->Size(), SIZE_MAX));
}

std::size_t CaptureFileReader::Read(char* into, std::size_t room) {
  try {
    return file_->Read(into, room);
  } catch (const FailureError& failed) {
    Throw(failed.failure(), name_);
  }
}

std::string BackupFileName(const std::string& captureFileName, std::string_view separators) {
  // The folder goes first, so a dot in its name is not taken for the extension: with "/",
  // "a.b/run.1.txt" becomes "run.1.txt", then "run.1.BAK".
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
  if (std::optional<Failure> failure = file_system::WriteFileSafely(name, pieces, permissions))
    Throw(std::move(*failure), name);
}

void RemoveLeftoverTemporaryFiles(const std::string& captureFileName) {
  file_system::RemoveLeftoverTemporaries(ResolvePath(captureFileName).path);
  file_system::RemoveLeftoverTemporaries(BackupFileName(captureFileName));
}
