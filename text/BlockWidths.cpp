#include "text/BlockWidths.h"

#include <algorithm>

#include "text/Columns.h"

void BlockWidths::Add(std::string_view bytes, std::size_t from, const std::vector<std::uint32_t>& ends, bool tabs) {
  for (const std::uint32_t end : ends) {
    const bool crlf = end >= 2 && bytes[end - 1] == '\n' && bytes[end - 2] == '\r';
    Advance(bytes.substr(from, end - (crlf ? 2 : 1) - from), tabs);
    if (broken_) widest_ = std::max(widest_, tail_);
    broken_ = true;
    tail_ = 0;
    from = end;
  }
  Advance(bytes.substr(from), tabs);
}

void BlockWidths::Advance(std::string_view part, bool tabs) {
  const auto size = static_cast<std::uint32_t>(part.size());
  if (broken_) {
    tail_ = tabs ? static_cast<std::uint32_t>(ColumnAfter(part, tail_)) : tail_ + size;
  } else if (headTab_) {
    headFromTab_ = tabs ? static_cast<std::uint32_t>(ColumnAfter(part, headFromTab_)) : headFromTab_ + size;
  } else {
    const std::size_t tab = tabs ? part.find('\t') : std::string_view::npos;
    if (tab == std::string_view::npos) {
      headPlain_ += size;
    } else {
      headPlain_ += static_cast<std::uint32_t>(tab);
      headTab_ = true;
      headFromTab_ = static_cast<std::uint32_t>(ColumnAfter(part.substr(tab), 0));
    }
  }
}

std::size_t BlockWidths::Head(std::size_t column) const {
  return headTab_ ? (column + headPlain_) / kTabStop * kTabStop + headFromTab_ : column + headPlain_;
}

void BlockWidths::Fold(Running& running) const {
  if (!broken_) {
    running.column = Head(running.column);
    return;
  }
  running.longest = std::max({running.longest, Head(running.column), std::size_t{widest_}});
  running.column = tail_;
}
