#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// Moves `from` to `to` unless something of the name `to` exists; also across
// file systems. True when `to` now holds the file.
bool MoveNoReplace(const std::string& from, const std::string& to);

// Creates an empty file with what a plain create gives it (on POSIX the mode
// 0666 less the umask). False when anything of the name exists already or the
// file cannot be made.
bool CreateNewFile(const std::string& name);

void RemoveFile(const std::string& name);

enum class WriteFault { None, CannotCreate, ShortWrite };

// Makes the pieces, one after the other, the whole contents of the existing
// file `name` through a flushed temporary file renamed over it, keeping the
// file's mode and owner. On a fault the file is untouched and no temporary
// file remains.
WriteFault ReplaceFileSafely(const std::string& name, std::span<const std::string_view> pieces);

}  // namespace file_system
