// The record beside a durable file of how much of it is whole: two slots of
// one line each, written in turn, so that a write torn by a power cut spoils
// at most the newer slot and the older still holds a length that was true.
// A line: sequence number, the file's identity, its whole length, and a check
// of the three, in decimal and hexadecimal digits a person can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace whole_length {

inline constexpr std::string_view kRecordSuffix = ".length";
// The record's name beside the file `name`.
inline std::string RecordName(const std::string& name) { return name + std::string(kRecordSuffix); }
inline constexpr std::size_t kSlotSize = 80;
inline constexpr std::size_t kSlots = 2;

struct Entry {
  unsigned long long sequence = 0;
  unsigned long long file = 0;  // identity of the file (its inode, its file index)
  unsigned long long length = 0;
};

// The record's contents before its first entry: no slot valid.
std::string EmptyRecord();
// The slot's line for `entry`, kSlotSize bytes; it goes at SlotOffset.
std::string Slot(const Entry& entry);
std::size_t SlotOffset(unsigned long long sequence);
// The newest valid entry of the record, and the newest for `file`.
std::optional<Entry> Newest(std::string_view record);
std::optional<Entry> NewestFor(std::string_view record, unsigned long long file);

}  // namespace whole_length
