// The record beside a durable file of how much of it is whole: two slots of
// one line each, written in turn at each flush, so that a write torn by a
// power cut spoils at most the newer slot and the older still holds a length
// that was true; and a third, the claim, written without a flush as soon as
// bytes are written, which proves them after a kill, when they reached the
// disk as written, and nothing after a power cut that spoilt them.
// A line: sequence number, a check of the file's first `length` bytes, that
// length, and a check of the three, in decimal and hexadecimal digits a
// person can read. The slot names the data, not the file: it still proves the
// same bytes after a copy, a restore or a remount that numbers files afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace whole_length {

inline constexpr std::string_view kRecordSuffix = ".length";
// The record's name beside the file `name`.
inline std::string RecordName(const std::string& name) { return name + std::string(kRecordSuffix); }
inline constexpr std::size_t kSlotSize = 80;
inline constexpr std::size_t kFlushedSlots = 2;
inline constexpr std::size_t kSlots = kFlushedSlots + 1;
inline constexpr std::size_t kClaimOffset = kFlushedSlots * kSlotSize;

struct Entry {
  unsigned long long sequence = 0;
  std::uint64_t data = 0;  // the DataCheck of the file's first `length` bytes
  unsigned long long length = 0;
};

// A check of a file's bytes from its start (CRC-64), taken as they are
// written, so that a slot costs no read of what came before.
class DataCheck {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const { return ~state_; }

 private:
  std::uint64_t state_ = ~std::uint64_t{0};
};

// The record's contents before its first entry: no slot valid.
std::string EmptyRecord();
// The slot's line for `entry`, kSlotSize bytes; it goes at SlotOffset, or
// at kClaimOffset for a claim.
std::string Slot(const Entry& entry);
std::size_t SlotOffset(unsigned long long sequence);
// The record's valid entries, in the order of their slots.
std::vector<Entry> Entries(std::string_view record);
// The newest of the flushed ones.
std::optional<Entry> Newest(std::string_view record);

}  // namespace whole_length
