// Scroll bars in plain opaque colours. The usual style paints a scroll bar with
// gradients, and Qt's raster engine splits a gradient taller than about a
// hundred pixels across its thread pool: every repaint of the text area's
// scroll bars during a capture then wakes two threads and waits for them.
// Opaque rectangles are filled on the painting thread alone.
#pragma once

#include <QProxyStyle>

class PlainScrollBarStyle final : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
};
