// How a MemoModel reaches the view a backend draws it with. The model stays
// free of any toolkit: each backend defines TMemo's constructor, which builds
// the view with a TControl::Native that implements this link.
#pragma once

class MemoModel;

class MemoViewLink {
 public:
  virtual ~MemoViewLink() = default;
  // The model the view shows from now on, or nullptr once it is going away.
  // Until then the view shows nothing and takes no input.
  virtual void Attach(MemoModel* memo) = 0;
  // The bytes changed; lines, caret and selection may have too.
  virtual void TextChanged() = 0;
  // Bytes were added at the end, nothing else changed: the lines before the
  // last one are as they were. A view that repaints only what changed uses
  // it; to the others it is a change like any.
  virtual void TextAppended() { TextChanged(); }
  // The caret or the selection moved.
  virtual void CaretMoved() = 0;
  // Scroll so that the caret is visible.
  virtual void ScrollCaret() = 0;
};
