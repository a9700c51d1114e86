#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "system/OwnFiles.h"

namespace file_system {
class FileReader;
}

// The capture file: the text of earlier runs, loaded at start-up and moved aside
// to a backup copy, and written anew with the whole capture text at the end.
// Every failure is thrown as FailureError: the text the error box shows, and
// the file, the system's reason and what would help.

// True when a file of this name exists; a folder (or any other non-file) does not count.
bool CaptureFileExists(const std::string& name);

// The capture file open for its load, so that its bytes can be read straight
// to where they go. Throws "Datei <name> kann nicht geöffnet werden" when it
// cannot be opened, and when a read fails.
class CaptureFileReader {
 public:
  explicit CaptureFileReader(const std::string& name);
  ~CaptureFileReader();
  // The size when it was opened; the file may still grow or shrink.
  std::size_t Size() const;
  // Up to `room` bytes into `into`; 0 at the end.
  std::size_t Read(char* into, std::size_t room);

 private:
  std::string name_;
  std::unique_ptr<file_system::FileReader> file_;
};

// The backup copy's name, in the current directory: the capture file's name
// after the last of `separators`, its extension from the last dot on replaced by
// ".BAK", or ".BAK" appended when it has no dot. The one-argument form uses this
// system's separators.
std::string BackupFileName(const std::string& captureFileName, std::string_view separators);
std::string BackupFileName(const std::string& captureFileName);

// Moves the capture file to its backup copy, never over an existing file. The
// outcome is not reported: when a backup copy exists already it keeps the oldest
// state and the capture file stays where it is. A symbolic link stays: the
// backup copy gets the text of the file it leads to.
void MoveToBackup(const std::string& captureFileName);

// Writes `text` byte for byte as the capture file's whole contents (through a
// symbolic link, the file it leads to), creating the file when it is missing
// with `permissions` (what the capture file had when the run claimed it); an
// existing file keeps its own.
// The earlier file stays whole unless the write succeeds; where the folder
// takes no new file the file is written in place, after its room is reserved. Throws "Datei <name> kann nicht erstellt
// werden" when the file cannot be created or written (read-only file or folder, missing folder, a folder in the way),
// and "Stream-Write-Fehler" when the text cannot be written in full.
void WriteCaptureFile(const std::string& name, std::string_view text,
                      const file_system::FilePermissions& permissions = {});
// The same for a text held in pieces, written one after the other, so that a
// long text need not be copied into one piece first.
void WriteCaptureFile(const std::string& name, std::span<const std::string_view> pieces,
                      const file_system::FilePermissions& permissions = {});

// Removes the temporary files that runs killed while writing this capture file
// or its backup copy left behind, and only those: the ones named for it beside
// it (or beside a link's target) and beside the backup copy, that no live run
// holds.
void RemoveLeftoverTemporaryFiles(const std::string& captureFileName);
