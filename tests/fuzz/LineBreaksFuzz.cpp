// The line-break rule against a plain byte-by-byte model: CR LF, a lone LF and
// a lone CR are one break each and become CR LF; every other byte stays. The
// fast scan must find the same break ends from any starting offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/LineBreaks.h"

namespace {

struct Model {
  std::string normalised;
  std::vector<std::uint32_t> breakEnds;
};

Model Plain(std::string_view bytes) {
  Model model;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      model.normalised += bytes[i];
      continue;
    }
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    model.normalised += "\r\n";
    model.breakEnds.push_back(static_cast<std::uint32_t>(i + 1));
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the scan starts.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t from = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  const Model model = Plain(bytes);

  if (NormaliseLineBreaks(bytes) != model.normalised) std::abort();

  std::vector<std::uint32_t> ends;
  FindBreakEnds(bytes, from, ends);
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t end : model.breakEnds)
    if (end - 1 >= from) expected.push_back(end);
  if (ends != expected) std::abort();
  return 0;
}
