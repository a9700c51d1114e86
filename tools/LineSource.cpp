/*
 * Hands out lines either from a counter or from a list cut beforehand; generating_ decides which
 * fields count.
 */
#include "tools/LineSource.h"

#include <cstdio>

std::string measurementLine(int number) {
  // The offset runs from -50 to 50 millivolts: number 1 gives 37 - 50 = -13, so 23.443.
  const double volts = 23.456 + ((number * 37) % 101 - 50) / 1000.0;
  char text[48];
  std::snprintf(text, sizeof text, "%04d  %6.3f V", number, volts);
  return text;
}

LineSource LineSource::generated(int count, std::string eol) {
  LineSource source;
  source.generating_ = true;
  source.generatedLeft_ = count;
  source.eol_ = std::move(eol);
  return source;
}

LineSource LineSource::fromContent(const std::string& content) {
  LineSource source;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    end = end == std::string::npos ? content.size() : end + 1;
    source.given_.push_back(content.substr(begin, end - begin));
    begin = end;
  }
  return source;
}

bool LineSource::exhausted() const { return generating_ ? generatedLeft_ == 0 : givenNext_ == given_.size(); }

// Call only while exhausted() is false, as given lines are indexed unchecked. A negative count is
// never lowered and so never reaches 0.
std::string LineSource::next() {
  if (!generating_) return given_[givenNext_++];
  if (generatedLeft_ > 0) --generatedLeft_;
  return measurementLine(++number_) + eol_;
}
