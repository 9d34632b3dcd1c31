/*
 * Draws a message with an optional action on a shadowed box and reports presses of the action. The
 * action's measured width decides how much is left for the text, and size hints, painting and hit
 * testing rest on that same split. Key presses and left clicks both end in triggerAction, which
 * only emits actionTriggered and does not hide the bar.
 */
#include "ui/snack_bar.h"

#include "ui/focus_visibility.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SnackBar::SnackBar(const QString &text, const QString &actionLabel, QWidget *parent)
    : ThemedWidget(parent), _text(text), _actionLabel(actionLabel)
{
    setObjectName(QStringLiteral("snackBar"));
    // With an action the bar is a Tab stop, so the action can be pressed from the keyboard.
    setFocusPolicy(actionLabel.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
}

void SnackBar::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Read out as it appears: nothing else draws a screen reader's attention to it.
    QAccessibleEvent alert(this, QAccessible::Alert);
    KitAccessibility::raise(alert);
}

void SnackBar::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out so that holding the key down presses the action once.
    if (!_actionLabel.isEmpty() && !event->isAutoRepeat() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        triggerAction();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void SnackBar::focusInEvent(QFocusEvent *event)
{
    // The focus ring is part of the painting, so a change of focus needs a repaint.
    update();
    ThemedWidget::focusInEvent(event);
}

void SnackBar::focusOutEvent(QFocusEvent *event)
{
    update();
    ThemedWidget::focusOutEvent(event);
}

void SnackBar::triggerAction()
{
    if (!_actionLabel.isEmpty()) {
        emit actionTriggered();
    }
}

int SnackBar::_actionWidth() const
{
    if (_actionLabel.isEmpty()) {
        return 0;
    }
    return QFontMetrics(theme().font(TextRole::labelLarge)).horizontalAdvance(_actionLabel) + 24;
}

// The right margin is the action's width plus its 8 px gap to the edge, so the text area ends
// where _actionRect starts: with a 64 px action in a 288 px bar it runs from 16 to 216. The floor
// of 10 keeps some width to wrap in when the bar is very narrow.
QRect SnackBar::_textRect(int width, int height) const
{
    const int right = _actionLabel.isEmpty() ? 16 : _actionWidth() + 8;
    return QRect(16, 0, std::max(10, width - 16 - right), height);
}

QRect SnackBar::_actionRect() const
{
    const int w = _actionWidth();
    return QRect(width() - 8 - w, (height() - 36) / 2, w, 36);
}

QSize SnackBar::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::bodyMedium));
    const int w =
        16 + fm.horizontalAdvance(_text) + (_actionLabel.isEmpty() ? 16 : _actionWidth() + 8);
    return {std::max(w, 288), heightForWidth(std::max(w, 288))};
}

int SnackBar::heightForWidth(int width) const
{
    const QFontMetrics fm(theme().font(TextRole::bodyMedium));
    // The height of 10000 leaves only the width to limit the wrapping. Text 20 px high gives the
    // minimum of 48, text 40 px high gives 68.
    const QRect r =
        fm.boundingRect(QRect(0, 0, _textRect(width, 100).width(), 10000), Qt::TextWordWrap, _text);
    return std::max(48, r.height() + 28);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
    Paint::shadow(p, box, Radius::xs, 3);
    p.fillPath(Paint::roundedRect(box, Radius::xs), c.inverseSurface);
    p.setFont(theme().font(TextRole::bodyMedium));
    p.setPen(c.onInverseSurface);
    // Taking 4 px off the height centres the text on the box, whose margins of 2 px above and 6 px
    // below put its middle 2 px above the widget's.
    const QRect tr = _textRect(width(), height() - 4);
    p.drawText(tr.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _text);
    if (!_actionLabel.isEmpty()) {
        p.setFont(theme().font(TextRole::labelLarge));
        p.setPen(c.inversePrimary);
        p.drawText(_actionRect().adjusted(-4, -2, -4, -2), Qt::AlignCenter, _actionLabel);
        if (FocusVisibility::shownOn(this)) {
            p.setPen(QPen(c.inversePrimary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(Paint::roundedRect(QRectF(_actionRect().adjusted(-4, 0, -4, -4)), 18));
        }
    }
}

void SnackBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The area reaches 4 px further left because the label is drawn 4 px left of _actionRect.
    if (event->button() == Qt::LeftButton && !_actionLabel.isEmpty() &&
        _actionRect().adjusted(-4, -4, 0, 4).contains(event->position().toPoint())) {
        triggerAction();
    }
}

#include "moc_snack_bar.cpp"
