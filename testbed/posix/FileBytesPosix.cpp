/*
 * Reads and writes whole files through descriptors, carrying on after interrupted calls and short
 * writes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testbed/FileBytes.h"

std::optional<std::string> FileBytesIfAny(const std::string& name) {
  const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string bytes;
  char piece[65536];
  ssize_t got = 0;
  while ((got = ::read(file, piece, sizeof piece)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) bytes.append(piece, static_cast<std::size_t>(got));
  ::close(file);
  // Here got is 0 at the end of the file and negative after an error, so a read that fails midway
  // gives nothing rather than a part.
  if (got < 0) return std::nullopt;
  return bytes;
}

void PutFileBytes(const std::string& name, std::string_view bytes) {
  const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) throw std::runtime_error("cannot write " + name);
  while (!bytes.empty()) {
    const ssize_t put = ::write(file, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  const bool whole = bytes.empty();
  // close stands first so that it runs even after a short write; it can also report a late write
  // error.
  if (::close(file) != 0 || !whole) throw std::runtime_error("cannot write " + name);
}
