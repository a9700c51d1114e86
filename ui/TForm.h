// A top-level window. Its controls are added by the form's own constructor and
// live as long as the form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/TObject.h"

class TControl;

class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Outer frame on the screen, as designed; the client area follows from the
  // frame the system draws.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int width, int height);

  // The font of the form and its controls: face and point size.
  void SetFont(const std::string& name, int points);

  bool Visible() const;
  void Show();
  // Asks the form to close, as the close box does.
  void Close();
  // What the backends do when the form is asked to close: runs OnCloseQuery
  // and, when the form may close, asks the application to end; returns
  // whether it may. An exception in the handler keeps the window open, as a
  // refusal does.
  bool CloseQuery();

  // The control that has the keyboard focus, or else the first tab stop in
  // tab order, which gets the focus when the form is shown.
  TControl* ActiveControl() const;

  TNotifyEvent OnCreate;
  // Runs when the form is asked to close; CanClose starts true. When the form
  // may close, the application is asked to end.
  TCloseQueryEvent OnCloseQuery;

  // Lays out the controls aligned to an edge; backends call it on a resize.
  void AlignControls();
  // Controls register themselves when they are created, in creation order,
  // and leave when they are destroyed.
  void AddControl(TControl* control);
  void RemoveControl(TControl* control);
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The tab stops in tab order.
  std::vector<TControl*> TabStops() const;

  struct Native;
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
  std::vector<TControl*> controls_;
};
