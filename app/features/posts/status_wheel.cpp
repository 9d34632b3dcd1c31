#include "features/posts/status_wheel.h"

#include "ui/overlay_host.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

StatusWheel::StatusWheel(QList<StatusFilterOption> options, const QString &selected,
                         QWidget *parent)
    : ThemedWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("statusWheel"));
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < _options.size(); ++i) {
        if (_options.at(i).value == selected) {
            _initial = i;
            break;
        }
    }
    _offset = _initial;
    setMinimumHeight(kHeight);
}

QSize StatusWheel::sizeHint() const
{
    // As wide as the dialog lets it be: the panel keeps 28 px from the window's sides.
    return {4000, kHeight};
}

int StatusWheel::centredIndex() const
{
    if (_options.isEmpty()) {
        return -1;
    }
    return std::clamp(int(std::lround(_offset)), 0, int(_options.size()) - 1);
}

QString StatusWheel::centredValue() const
{
    const int index = centredIndex();
    return index < 0 ? QString() : _options.at(index).value;
}

void StatusWheel::_setOffset(double rows)
{
    const double last = std::max(0.0, double(_options.size() - 1));
    _offset = std::clamp(rows, 0.0, last);
    update();
}

void StatusWheel::turn(int rows)
{
    _setOffset(std::round(_offset) + rows);
    _waitToSettle();
}

void StatusWheel::chooseRow(int index)
{
    _setOffset(index);
    _settleNow();
}

void StatusWheel::_waitToSettle()
{
    _settle.start(kSettleMs, [this] { _settleNow(); });
}

void StatusWheel::_settleNow()
{
    _settle.stop();
    _setOffset(centredIndex());
    const int index = centredIndex();
    if (index >= 0 && index != _initial) {
        emit settled(_options.at(index).value);
    }
}

void StatusWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = Theme::instance().colors();
    const double centreY = height() / 2.0;
    const QRectF band(12, centreY - kRowHeight / 2.0, width() - 24, kRowHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(c.secondaryContainer);
    p.drawRoundedRect(band, 16, 16);
    for (int i = 0; i < _options.size(); ++i) {
        const double distance = i - _offset;
        const double y = centreY + distance * kRowHeight;
        if (y < -kRowHeight || y > height() + kRowHeight) {
            continue;
        }
        const double closeness = std::max(0.0, 1.0 - std::abs(distance));
        QFont font = this->font();
        font.setPixelSize(int(std::lround(16 + 4 * closeness)));
        font.setWeight(closeness > 0.5 ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        QColor color = closeness > 0.5 ? c.onSecondaryContainer : c.onSurfaceVariant;
        color.setAlphaF(std::clamp(1.0 - std::abs(distance) * 0.28, 0.25, 1.0));
        p.setPen(color);
        const QRectF row(16, y - kRowHeight / 2.0, width() - 32, kRowHeight);
        p.drawText(
            row, Qt::AlignCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(_options.at(i).label, Qt::ElideRight, int(row.width())));
    }
}

void StatusWheel::wheelEvent(QWheelEvent *event)
{
    _wheelRemainder += event->angleDelta().y();
    const int notches = _wheelRemainder / 120;
    if (notches != 0) {
        _wheelRemainder -= notches * 120;
        turn(-notches);
    }
    event->accept();
}

void StatusWheel::mousePressEvent(QMouseEvent *event)
{
    _settle.stop();
    _dragging = true;
    _moved = false;
    _pressY = event->position().y();
    _pressOffset = _offset;
}

void StatusWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging) {
        return;
    }
    const double dy = event->position().y() - _pressY;
    if (std::abs(dy) > 4) {
        _moved = true;
    }
    if (_moved) {
        _setOffset(_pressOffset - dy / kRowHeight);
    }
}

void StatusWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging) {
        return;
    }
    _dragging = false;
    if (_moved) {
        _waitToSettle();
        return;
    }
    const double distance = (event->position().y() - height() / 2.0) / kRowHeight;
    chooseRow(
        std::clamp(int(std::lround(_offset + distance)), 0, std::max(0, int(_options.size()) - 1)));
}

void StatusWheel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        turn(-1);
        break;
    case Qt::Key_Down:
        turn(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        _settleNow();
        break;
    default:
        ThemedWidget::keyPressEvent(event);
    }
}

QCoro::Task<std::optional<QString>> StatusWheel::pick(QWidget *context,
                                                      QList<StatusFilterOption> options,
                                                      QString selected, KitClock *clock)
{
    auto *wheel = new StatusWheel(std::move(options), selected);
    if (clock) {
        wheel->setClock(clock);
    }
    OverlayEntry *entry =
        OverlayHost::of(context)->showDialog(wheel, true, context->window()->width() - 56);
    QPointer<OverlayEntry> watched(entry);
    connect(wheel, &StatusWheel::settled, entry, [watched](const QString &value) {
        if (watched) {
            watched->close(value);
        }
    });
    wheel->setFocus(Qt::PopupFocusReason);
    QCoro::Task<QVariant> result = entry->result();
    const QVariant answer = co_await std::move(result);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

#include "moc_status_wheel.cpp"
