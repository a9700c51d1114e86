/*
 * Turns the empty result of FileBytesIfAny into an exception that names the file.
 */
#include "testbed/FileBytes.h"

#include <stdexcept>

std::string FileBytes(const std::string& name) {
  std::optional<std::string> bytes = FileBytesIfAny(name);
  if (!bytes) throw std::runtime_error("cannot read " + name);
  return std::move(*bytes);
}
