/*
 * Shows one numbered step: a layout holds the wrapping text, and paintEvent() draws the number in
 * a circle within the margin left free beside it.
 */
#include "features/auth/login_step.h"

#include "ui/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

LoginStep::LoginStep(int number, const QString &text, QWidget *parent)
    : ThemedWidget(parent), _number(number)
{
    auto *row = new QHBoxLayout(this);
    // Reserves the circle's diameter plus a gap of 12, so the text never runs under the circle.
    row->setContentsMargins(2 * kRadius + 12, 0, 0, 0);
    _text = new TextLabel(text, TextRole::bodyLarge, ColorRole::onSurface, this);
    _text->setWordWrap(true);
    row->addWidget(_text, 1);
    // A single line of text may be lower than the circle, which would then be cut off.
    setMinimumHeight(2 * kRadius);
}

QString LoginStep::text() const
{
    return _text->fullText();
}

void LoginStep::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle sits beside the text's first line.
    const int lineMiddle = std::max(kRadius, theme().lineHeight(TextRole::bodyLarge) / 2);
    // The middle is at least kRadius, so the circle's top never goes above the widget, even with a
    // small font.
    const QRectF circle(0, lineMiddle - kRadius, 2 * kRadius, 2 * kRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().primaryContainer);
    painter.drawEllipse(circle);
    painter.setPen(colors().onPrimaryContainer);
    painter.setFont(theme().font(12, 900));
    painter.drawText(circle, Qt::AlignCenter, QString::number(_number));
}

#include "moc_login_step.cpp"
