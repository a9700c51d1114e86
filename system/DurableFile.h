// A file written at its end and flushed to the disk on demand, with the two
// folder operations that make a file's new name last: the recovery file's
// operating-system side.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class DurableFile {
 public:
  // Creates the file empty, or cuts an existing one to nothing; null when it
  // cannot be made.
  static std::unique_ptr<DurableFile> Create(const std::string& name);
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  bool Write(std::string_view bytes);
  // The data written so far reaches the disk (fdatasync).
  bool Sync();
  // Cuts the file to `size` bytes, dropping a piece whose write failed.
  bool Truncate(unsigned long long size);

  class Handle;

 private:
  explicit DurableFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

namespace file_system {

// Renames `from` to `to` in one step, replacing what `to` named.
bool RenameReplacing(const std::string& from, const std::string& to);
// Makes a new name or a removal in the folder of `file` last.
void SyncFolderOf(const std::string& file);

}  // namespace file_system
