/*
 * Turns a capture file's full name into the names of its recovery and lock files. Names beside the
 * capture file come first, then those in a fallback folder, where the full name is folded into a
 * single file name by escaping or hashing.
 */
#include "capture/RecoveryPlaces.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "system/OwnFiles.h"
#include "system/Paths.h"
#include "system/StateFolder.h"

namespace {

constexpr std::string_view kRecoverySuffix = ".recovery";
// Counted before suffixes: with .recovery.journal added, 200 becomes 217.
constexpr std::size_t kLongestName = 200;
// Names tried in the shared folder, past ones that others hold.
constexpr int kLockNamesPerFolder = 4;

std::uint64_t Hash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  // The cast gives bytes above 127 the same value whether char is signed or not.
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

}  // namespace

std::string RecoveryPlace::UnusedKeptName() const {
  // Requires a name that ends in the recovery suffix; a shorter one would make the length wrap
  // around.
  const std::string stem = recoveryFile.substr(0, recoveryFile.size() - kRecoverySuffix.size()) + ".recovered";
  std::string name = stem;
  for (int n = 2; file_system::WhatIsAt(name) != file_system::Found::Nothing; ++n)
    name = stem + "-" + std::to_string(n);
  return name;
}

std::string StateFolderName(const std::string& resolvedCaptureFile) {
  std::string name;
  for (const char c : resolvedCaptureFile) {
    // The % is escaped too, so that different names stay different: a/b becomes a%2Fb, while a%2Fb
    // becomes a%252Fb.
    if (c == '/' || c == '\\' || c == ':' || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      name += escaped;
    } else {
      name += c;
    }
  }
  if (name.size() <= kLongestName) return name;
  char tail[24];
  std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(Hash(resolvedCaptureFile)));
  // Keeps the last 183 characters, where the file's own name stands, and adds a dash and 16 hex
  // digits, 200 in all. The hash tells apart long paths with the same ending.
  return name.substr(name.size() - (kLongestName - 17)) + tail;
}

void MakeFolderFor(const std::string& file) {
  const auto cut = file.find_last_of(file_system::PathSeparators());
  const std::string state = file_system::StateFolder();
  // Acts only on files directly in the state folder: with /s as that folder, /s/x passes, /s/a/x
  // and /data/x do not.
  if (cut == std::string::npos || state.empty() || file.compare(0, cut, state) != 0 || cut != state.size()) return;
  file_system::MakePrivateFolder(state);
}

std::vector<RecoveryPlace> RecoveryPlaces(const std::string& resolvedCaptureFile) {
  std::vector<RecoveryPlace> places{{resolvedCaptureFile + std::string(kRecoverySuffix)}};
  const std::string state = file_system::StateFolder();
  if (!state.empty())
    places.push_back({state + file_system::PathSeparators().front() + StateFolderName(resolvedCaptureFile) +
                      std::string(kRecoverySuffix)});
  return places;
}

std::vector<std::string> LockPlaces(const std::string& resolvedCaptureFile) {
  std::vector<std::string> names{resolvedCaptureFile + ".lock"};
  const std::string folder = file_system::SharedLockFolder();
  if (folder.empty()) return names;
  char stem[32];
  std::snprintf(stem, sizeof stem, "omvi_32-%016llx", static_cast<unsigned long long>(Hash(resolvedCaptureFile)));
  const std::string name = folder + file_system::PathSeparators().front() + stem;
  names.push_back(name + ".lock");
  // Gives -2, -3 and -4, so five names in all with the one beside the capture file.
  for (int n = 2; n <= kLockNamesPerFolder; ++n) names.push_back(name + '-' + std::to_string(n) + ".lock");
  return names;
}

bool RecoveryFileWanted() {
  const char* setting = std::getenv("OMVI_NO_RECOVERY_FILE");
  // Unset, empty and 0 all keep the recovery file; other text, even "false", turns it off.
  return setting == nullptr || *setting == '\0' || std::string_view(setting) == "0";
}
