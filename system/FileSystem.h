#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/OwnFiles.h"

// The few file operations the capture file needs from the operating system,
// one backend per system. The portable layer turns each fault into its message.
namespace file_system {

// Where a file name's folder ends: after the last of these characters.
inline constexpr std::string_view kPosixPathSeparators = "/";
inline constexpr std::string_view kWindowsPathSeparators = "\\/:";

// This system's separators, one of the sets above.
std::string_view PathSeparators();

// A file (not a folder, device or pipe) of this name exists.
bool IsPlainFile(const std::string& name);

// The size of a plain file; -1 when there is none.
long long FileSize(const std::string& name);

// The whole file, or nothing when it cannot be opened or read to its end.
std::optional<std::string> ReadWholeFile(const std::string& name);

// A plain file open for reading; others may go on reading it meanwhile, but
// not change it. Closed when it goes.
class FileReader {
 public:
  // Nothing when `name` is no plain file or cannot be opened.
  static std::unique_ptr<FileReader> Open(const std::string& name);
  virtual ~FileReader() = default;
  // The size when it was opened.
  virtual std::uint64_t Size() const = 0;
  // Up to `room` bytes into `into`; 0 at the end; nothing when the read fails.
  virtual std::optional<std::size_t> Read(char* into, std::size_t room) = 0;
};

// Moves `from` to `to` unless something of the name `to` exists. Across file
// systems `to` gets a copy, made under a temporary name beside it, synced and
// put in place without replacing anything; only then is `from` removed. A
// symbolic link `from` is not moved: `to` gets a copy of the file it leads to,
// which stays. The new name is synced in its folder. True when `to` now
// holds the text.
bool MoveNoReplace(const std::string& from, const std::string& to);

void RemoveFile(const std::string& name);

enum class WriteFault { None, CannotCreate, ShortWrite };

// Makes the pieces, one after the other, the whole contents of the file
// `name` (for a symbolic link, of the file it leads to), creating it when it
// is missing. The text goes to a temporary file beside it, locked while it is
// written, flushed to disk and renamed over it; an existing file keeps its
// mode and owner, a new one gets `look` (the file it stands in for), or
// without one what a plain create gives it (on POSIX the mode 0666 less the
// umask). When the folder takes no new file but the file
// itself may be written, it is written in place: room reserved first where
// the file system allows, written from the start, cut to its length, flushed.
// On a fault no temporary file remains, and the file is as it was unless the
// in-place write failed after its reservation.
WriteFault WriteFileSafely(const std::string& name, std::span<const std::string_view> pieces,
                           const FileLook& look = {});

// Removes the temporary files that runs killed while writing the file `path`
// left in its folder: the user's own named for it that no live run holds.
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace file_system
