/*
 * Gives a form a top-level Qt widget and turns that widget's events into calls on the form: a
 * resize realigns the controls, and a close request is put to CloseQuery(). The remaining methods
 * pass straight to the widget, which holds the caption, geometry and font.
 */
#include <QCloseEvent>
#include <QFont>
#include <QResizeEvent>
#include <QString>

#include "ui/TControl.h"
#include "ui/qt/QtNative.h"

namespace {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    form_->AlignControls();
  }

  void closeEvent(QCloseEvent* event) override {
    // Accepting hides the widget but does not delete it, so the form can be shown again; ignoring
    // leaves it open.
    if (form_->CloseQuery()) event->accept();
    else event->ignore();
  }

 private:
  TForm* form_;
};

}  // namespace

QWidget* ClientWidget(TForm* form) { return form->native().widget; }

TForm::TForm() : native_(std::make_unique<Native>()) { native_->widget = new FormWidget(this); }

// Controls must be gone by now: deleting the widget also deletes its child widgets, which
// ~TControl would then delete a second time.
TForm::~TForm() { delete native_->widget; }

std::string TForm::Caption() const { return native_->widget->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  native_->widget->setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
}

int TForm::Left() const { return native_->widget->frameGeometry().x(); }
int TForm::Top() const { return native_->widget->frameGeometry().y(); }
int TForm::Width() const { return native_->widget->frameGeometry().width(); }
int TForm::Height() const { return native_->widget->frameGeometry().height(); }

// The frame's size is known only once the system has drawn it, so the outer
// size serves as the client size until SetClientSize gives the real one.
void TForm::SetBounds(int left, int top, int width, int height) {
  // For a window, move() places the frame's corner while resize() sets the area inside the frame,
  // so Width() can come out larger than the width given here.
  native_->widget->move(left, top);
  native_->widget->resize(width, height);
}

int TForm::ClientWidth() const { return native_->widget->width(); }
int TForm::ClientHeight() const { return native_->widget->height(); }

void TForm::SetClientSize(int width, int height) { native_->widget->resize(width, height); }

void TForm::SetFont(const std::string& name, int points) {
  native_->widget->setFont(QFont(QString::fromLocal8Bit(name.c_str()), points));
}

bool TForm::Visible() const { return native_->widget->isVisible(); }

void TForm::Show() {
  native_->widget->show();
  native_->widget->activateWindow();
  if (TControl* first = ActiveControl()) first->SetFocus();
}

// Goes through closeEvent(), so CloseQuery() can still refuse.
void TForm::Close() { native_->widget->close(); }
