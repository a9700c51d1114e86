/*
 * Paints a whole scroll bar as flat rectangles in the option's palette colours and hands other
 * complex controls to the base style. The groove is laid down first, then the slider, then the two
 * end buttons with their arrows, each over what came before. Where the parts lie still comes from
 * subControlRect, which is not overridden here.
 */
#include "ui/qt/PlainScrollBarStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace {

// A raised box: face and a one-pixel frame, each an opaque fill.
void Box(QPainter* painter, const QRect& box, const QColor& face, const QColor& frame) {
  if (box.isEmpty()) return;
  // The frame is what stays visible of this larger fill: a 15 by 15 box gets a 13 by 13 face.
  painter->fillRect(box, frame);
  painter->fillRect(box.adjusted(1, 1, -1, -1), face);
}

}  // namespace

void PlainScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                             QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QPalette& colors = bar->palette;
  const bool enabled = bar->state & State_Enabled;
  const bool horizontal = bar->orientation == Qt::Horizontal;
  auto face = [&](SubControl part) {
    const bool pressed = (bar->activeSubControls & part) && (bar->state & State_Sunken);
    return colors.color(pressed ? QPalette::Mid : QPalette::Button);
  };
  const QColor frame = colors.color(QPalette::Mid);

  painter->fillRect(bar->rect, colors.color(QPalette::Midlight));
  // An empty range has nothing to scroll, so the groove stays bare.
  if (enabled && bar->minimum < bar->maximum) {
    Box(painter, subControlRect(control, bar, SC_ScrollBarSlider, widget), face(SC_ScrollBarSlider), frame);
  }
  const struct {
    SubControl part;
    PrimitiveElement arrow;
  } buttons[] = {
      {SC_ScrollBarSubLine, horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp},
      {SC_ScrollBarAddLine, horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown},
  };
  for (const auto& button : buttons) {
    const QRect box = subControlRect(control, bar, button.part, widget);
    Box(painter, box, face(button.part), frame);
    // The arrow takes over the bar's palette and state.
    QStyleOption arrow(*bar);
    arrow.rect = box.adjusted(3, 3, -3, -3);
    drawPrimitive(button.arrow, &arrow, painter, widget);
  }
}
