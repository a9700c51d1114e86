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

TextSelection::Edit TextSelection::DeleteBackward() {
  if (HasSelection()) return ReplaceSelection({});
  const std::size_t from = PrevPos(caret_);
  Edit edit{from, text_.Bytes(from, caret_ - from), 0};
  if (from == caret_) return edit;
  text_.Replace(from, caret_ - from, {});
  const std::size_t pos = Snap(from);
  Place(pos, pos);
  return edit;
}

TextSelection::Edit TextSelection::DeleteForward() {
  if (HasSelection()) return ReplaceSelection({});
  const std::size_t to = NextPos(caret_);
  Edit edit{caret_, text_.Bytes(caret_, to - caret_), 0};
  if (to == caret_) return edit;
  text_.Replace(caret_, to - caret_, {});
  const std::size_t pos = Snap(caret_);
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
