/*
 * Keeps file lengths in a record of fixed-size text slots, each closed by a checksum. Slot formats
 * an entry and SlotOffset places it by its sequence number, so successive entries go round the
 * slots. Reading goes through Find, which passes over slots that Parse rejects and takes the
 * highest sequence left.
 */
#include "system/WholeLengthRecord.h"

#include <cstdint>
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

// The slot is copied because sscanf needs a terminating zero. The fifth conversion, %c, must yield
// the line break, so a line cut short fails even when its numbers read well.
std::optional<Entry> Parse(std::string_view slot) {
  if (slot.size() != kSlotSize) return std::nullopt;
  Entry entry;
  unsigned long long check = 0;
  char end = 0;
  const std::string line(slot);
  if (std::sscanf(line.c_str(), "%20llu %20llu %20llu %16llx%c", &entry.sequence, &entry.file, &entry.length, &check,
                  &end) != 5 ||
      end != '\n' || check != Check(slot.substr(0, kCheckedBytes)))
    return std::nullopt;
  return entry;
}

// An incomplete slot at the record's end is ignored; without `file`, entries of every file
// compete.
std::optional<Entry> Find(std::string_view record, const std::optional<unsigned long long>& file) {
  std::optional<Entry> newest;
  for (std::size_t slot = 0; slot < kSlots && (slot + 1) * kSlotSize <= record.size(); ++slot) {
    const auto entry = Parse(record.substr(slot * kSlotSize, kSlotSize));
    if (entry && (!file || entry->file == *file) && (!newest || entry->sequence > newest->sequence)) newest = entry;
  }
  return newest;
}

}  // namespace

std::string EmptyRecord() {
  // Blank slots hold no numbers, so Parse rejects them and a new record yields no entry.
  std::string slot(kSlotSize - 1, ' ');
  slot += '\n';
  std::string record;
  for (std::size_t n = 0; n < kSlots; ++n) record += slot;
  return record;
}

std::string Slot(const Entry& entry) {
  char numbers[kCheckedBytes + 1];
  std::snprintf(numbers, sizeof numbers, "%020llu %020llu %020llu", entry.sequence, entry.file, entry.length);
  char line[kSlotSize + 1];
  // Zero padding fixes the size: 62 checked bytes, a space, 16 hex digits and the line break make
  // 80.
  std::snprintf(line, sizeof line, "%s %016llx\n", numbers,
                static_cast<unsigned long long>(Check(std::string_view(numbers, kCheckedBytes))));
  return std::string(line, kSlotSize);
}

std::size_t SlotOffset(unsigned long long sequence) { return static_cast<std::size_t>(sequence % kSlots) * kSlotSize; }

std::optional<Entry> Newest(std::string_view record) { return Find(record, std::nullopt); }

std::optional<Entry> NewestFor(std::string_view record, unsigned long long file) { return Find(record, file); }

}  // namespace whole_length
