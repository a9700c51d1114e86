#include "system/FileRead.h"

#include <limits>

namespace file_system {
namespace {

std::optional<std::string> ReadAll(FileReader& file) {
  if (file.Size() >= std::string().max_size()) return std::nullopt;
  // One byte to spare, so that the end of the file is seen without growing the buffer.
  std::string bytes(static_cast<std::size_t>(file.Size()) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) bytes.resize(2 * length);  // the file grew since it was opened
    const std::size_t got = file.Read(bytes.data() + length, bytes.size() - length);
    if (got == 0) break;
    length += got;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& name) {
  try {
    return ReadAll(*FileReader::Open(name));
  } catch (const FailureError&) {
    return std::nullopt;
  }
}

}  // namespace file_system
