/*
 * Makes and recognises temporary names. Both directions go through Prefix, so they cut and mark a
 * file name alike; a caller draws a suffix with TemporarySuffix and hands it to TemporaryName.
 */
#include "system/TemporaryName.h"

#include <algorithm>
#include <random>

namespace file_system {
namespace {

constexpr std::string_view kMark = ".omvi_32-";
constexpr std::string_view kSuffixLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
// Leaves room for the dot, the mark and the suffix within the 255 bytes that
// file systems allow for a name.
constexpr std::size_t kNameKept = 200;

// The longest result is 1 + 200 + 9 = 210 bytes, 216 with the suffix.
std::string Prefix(std::string_view fileName) {
  std::string prefix = ".";
  prefix.append(fileName.substr(0, kNameKept));
  prefix.append(kMark);
  return prefix;
}

}  // namespace

std::string TemporaryName(std::string_view fileName, std::string_view suffix) {
  return Prefix(fileName).append(suffix);
}

std::string TemporarySuffix() {
  // One generator per thread, seeded at its first call, needs no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kSuffixLetters.size() - 1);
  std::string suffix(kSuffixLength, ' ');
  for (char& letter : suffix) letter = kSuffixLetters[pick(random)];
  return suffix;
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view fileName) {
  const std::string prefix = Prefix(fileName);
  // The exact length comes first: for "a" the prefix has 11 bytes, so only entries of 17 go on.
  if (entry.size() != prefix.size() + kSuffixLength || !entry.starts_with(prefix)) return false;
  const std::string_view suffix = entry.substr(prefix.size());
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char letter) { return kSuffixLetters.find(letter) != std::string_view::npos; });
}

}  // namespace file_system
