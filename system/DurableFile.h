// A file written at its end and flushed to the disk on demand.
//
// Beside the file, `NAME.length` records at every flush how much of it is on
// the disk, so that a power cut that leaves a torn end (a tail of zero bytes,
// as some file systems do) never makes that end count as text. The file itself
// stays plain text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/OwnFiles.h"

class DurableFile {
 public:
  // Makes the new file `name`, never over anything, with `look`; it is to
  // take the name `finalName`, beside which its record is kept. Null when the
  // file or its record cannot be made.
  static std::unique_ptr<DurableFile> Create(const std::string& name, const std::string& finalName,
                                             const file_system::FileLook& look);
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  bool Write(std::string_view bytes);
  // The data written so far reaches the disk (fdatasync), then its length
  // reaches the record.
  bool Sync();
  // Cuts the file to `size` bytes, dropping a piece whose write failed.
  bool Truncate(unsigned long long size);

  // How much of the file `name` its record proves whole; nothing when no
  // record applies to it (a file from before records were kept).
  static std::optional<unsigned long long> WholeLength(const std::string& name);
  // Cuts the user's own file `name` to what its record proves whole, synced;
  // false when that fails.
  static bool CutToWhole(const std::string& name);
  // Removes the user's own file `name` and its record.
  static void Remove(const std::string& name);
  // Removes a record whose file is gone.
  static void RemoveOrphanRecord(const std::string& name);

  class Handle;

 private:
  explicit DurableFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};
