// The length record's parser over any bytes: it takes only slots whose check
// holds, each of which it writes back as it read them; the newest is the
// flushed one of highest sequence. The data check taken in any two pieces equals the check
// of the whole, and a bit-at-a-time CRC-64 of the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/WholeLengthRecord.h"

namespace {

std::uint64_t BitwiseCrc(std::string_view bytes) {
  std::uint64_t crc = ~std::uint64_t{0};
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xC96C5795D7870F42ull : 0);
  }
  return ~crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view record =
      bytes.substr(0, std::min(bytes.size(), whole_length::kSlots * whole_length::kSlotSize));

  const auto entries = whole_length::Entries(record);
  for (const whole_length::Entry& entry : entries) {
    const auto again = whole_length::Entries(whole_length::Slot(entry));
    if (again.size() != 1 || again[0].sequence != entry.sequence || again[0].data != entry.data ||
        again[0].length != entry.length)
      std::abort();
  }
  const auto flushed = whole_length::Entries(record.substr(0, std::min(record.size(), whole_length::kClaimOffset)));
  const auto newest = whole_length::Newest(record);
  if (newest.has_value() != !flushed.empty()) std::abort();
  for (const whole_length::Entry& entry : flushed)
    if (entry.sequence > newest->sequence) std::abort();

  // The first byte picks where the data is split.
  const std::size_t cut = data[0] % (bytes.size() + 1);
  whole_length::DataCheck pieces;
  pieces.Add(bytes.substr(0, cut));
  pieces.Add(bytes.substr(cut));
  whole_length::DataCheck whole;
  whole.Add(bytes);
  if (pieces.Value() != whole.Value() || whole.Value() != BitwiseCrc(bytes)) std::abort();
  return 0;
}
