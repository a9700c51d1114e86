/*
 * Prints, checks and reads back the fixed-width lines that say how much of a file is whole. Slot
 * seals the text of an entry with Check, and Parse accepts a line only when that seal fits, so
 * blank, cut-off or torn slots drop out without an error. Entries collects what Parse accepts, and
 * Newest looks only at the slots before the claim. DataCheck runs over the file's own bytes
 * instead, and its value travels inside an entry.
 */
#include "system/WholeLengthRecord.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace whole_length {
namespace {

// The check covers the three numbers and the spaces between them.
constexpr std::size_t kCheckedBytes = 3 * 21 - 1;

std::uint64_t Check(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// CRC-64/XZ, eight bytes a step: table[k][b] is the CRC of byte b followed
// by k zero bytes.
using Tables = std::array<std::array<std::uint64_t, 256>, 8>;

// Table 0 is worked out bit by bit; each further table puts one more zero byte through the table
// before it.
constexpr Tables MakeTables() {
  Tables tables{};
  for (std::uint64_t byte = 0; byte < 256; ++byte) {
    std::uint64_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xC96C5795D7870F42ull : 0);
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t byte = 0; byte < 256; ++byte)
      tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
  return tables;
}

constexpr Tables kTables = MakeTables();

std::optional<Entry> Parse(std::string_view slot) {
  if (slot.size() != kSlotSize) return std::nullopt;
  Entry entry;
  unsigned long long data = 0;
  unsigned long long check = 0;
  char end = 0;
  const std::string line(slot);
  // The fifth conversion must be the newline. The widths are those Slot prints, 20 digits being
  // enough for the largest 64-bit number; a line of spaces converts nothing and fails here.
  if (std::sscanf(line.c_str(), "%20llu %20llu %20llu %16llx%c", &entry.sequence, &data, &entry.length, &check, &end) !=
          5 ||
      end != '\n' || check != Check(slot.substr(0, kCheckedBytes)))
    return std::nullopt;
  entry.data = data;
  return entry;
}

}  // namespace

void DataCheck::Add(std::string_view bytes) {
  std::uint64_t crc = state_;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, at += 8) {
    std::uint64_t word = 0;
    for (int n = 0; n < 8; ++n) word |= std::uint64_t{at[n]} << (8 * n);
    word ^= crc;
    // The first of the eight bytes sits lowest in the word and has seven more behind it, hence
    // table 7 for it and table 0 for the last.
    crc = kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^ kTables[5][(word >> 16) & 0xFF] ^
          kTables[4][(word >> 24) & 0xFF] ^ kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
          kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56];
  }
  for (; left > 0; --left, ++at) crc = (crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF];
  state_ = crc;
}

std::string EmptyRecord() {
  std::string slot(kSlotSize - 1, ' ');
  slot += '\n';
  std::string record;
  for (std::size_t n = 0; n < kSlots; ++n) record += slot;
  return record;
}

std::string Slot(const Entry& entry) {
  char numbers[kCheckedBytes + 1];
  std::snprintf(numbers, sizeof numbers, "%020llu %020llu %020llu", entry.sequence,
                static_cast<unsigned long long>(entry.data), entry.length);
  // 62 checked characters, a space, 16 hexadecimal digits and the newline make 80, exactly
  // kSlotSize.
  char line[kSlotSize + 1];
  std::snprintf(line, sizeof line, "%s %016llx\n", numbers,
                static_cast<unsigned long long>(Check(std::string_view(numbers, kCheckedBytes))));
  return std::string(line, kSlotSize);
}

std::size_t SlotOffset(unsigned long long sequence) { return static_cast<std::size_t>(sequence % kSlots) * kSlotSize; }

std::vector<Entry> Entries(std::string_view record) {
  std::vector<Entry> entries;
  // A slot counts only when it is there in full: a record of 100 bytes offers one, since the
  // second would need 160.
  for (std::size_t slot = 0; slot < kSlots && (slot + 1) * kSlotSize <= record.size(); ++slot)
    if (const auto entry = Parse(record.substr(slot * kSlotSize, kSlotSize))) entries.push_back(*entry);
  return entries;
}

std::optional<Entry> Newest(std::string_view record) {
  std::optional<Entry> newest;
  for (const Entry& entry : Entries(record.substr(0, std::min(record.size(), kClaimOffset))))
    if (!newest || entry.sequence > newest->sequence) newest = entry;
  return newest;
}

}  // namespace whole_length
