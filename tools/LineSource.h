#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The lines the instrument sends, one at a time: generated measurements, or a
// file's lines with their own bytes.
class LineSource {
 public:
  // Lines such as "0001  23.456 V" followed by eol; count < 0 never runs out.
  static LineSource generated(int count, std::string eol);
  // The content cut after each LF, the last piece as it stands.
  static LineSource fromContent(const std::string& content);

  bool exhausted() const;
  std::string next();

 private:
  LineSource() = default;

  std::vector<std::string> given_;
  std::size_t givenNext_ = 0;
  bool generating_ = false;
  int generatedLeft_ = 0;
  int number_ = 0;
  std::string eol_;
};

std::string measurementLine(int number);
