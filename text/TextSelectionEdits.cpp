// The edits a person makes at the selection, each put into the text as one
// replacement of a range, with the caret placed after it.
#include <algorithm>

#include "text/TextSelection.h"

TextSelection::Edit TextSelection::ReplaceSelection(std::string_view text) {
  const std::size_t start = SelStart();
  Edit edit{start, SelectedText(), text.size()};
  text_.Replace(start, SelLength(), text);
  const std::size_t pos = Snap(start + text.size());
  Place(pos, pos);
  return edit;
}

TextSelection::Edit TextSelection::Delete(Direction direction) {
  if (HasSelection()) return ReplaceSelection({});
  const bool backward = direction == Direction::Backward;
  const std::size_t from = backward ? PrevPos(caret_) : caret_;
  const std::size_t to = backward ? caret_ : NextPos(caret_);
  Edit edit{from, text_.Bytes(from, to - from), 0};
  if (from == to) return edit;
  text_.Replace(from, to - from, {});
  const std::size_t pos = Snap(from);
  Place(pos, pos);
  return edit;
}

TextSelection::Edit TextSelection::ReplaceRange(std::size_t pos, std::size_t count, std::string_view text) {
  pos = std::min(pos, text_.Size());
  count = std::min(count, text_.Size() - pos);
  Edit edit{pos, text_.Bytes(pos, count), text.size()};
  text_.Replace(pos, count, text);
  Place(Snap(pos + text.size()), Snap(pos));
  return edit;
}
