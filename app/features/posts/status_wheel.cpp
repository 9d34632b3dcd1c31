#include "features/posts/status_wheel.h"

#include "l10n/app_localizations.h"
#include "ui/clock_animation.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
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
    _announced = _initial;
    setMinimumHeight(kHeight);
    setAccessibleName(AppLocalizations::current().status());
}

QSize StatusWheel::sizeHint() const
{
    return {320, kHeight};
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
    const int centred = centredIndex();
    if (centred >= 0 && centred != _announced) {
        _announced = centred;
        KitAccessibility::partSelected(this, centred);
        if (hasFocus()) {
            KitAccessibility::partFocused(this, centred);
        }
    }
    // The first other entry in the centre is the choice; the panel closes on it.
    const int index = centredIndex();
    if (!_committed && index >= 0 && index != _initial) {
        _committed = true;
        emit changed(_options.at(index).value);
    }
}

void StatusWheel::turn(int rows)
{
    _setOffset(std::round(_offset) + rows);
}

void StatusWheel::chooseRow(int index)
{
    _setOffset(index);
}

QRectF StatusWheel::_rowRect(int index) const
{
    const double y = height() / 2.0 + (index - _offset) * kRowHeight;
    return QRectF(16, y - kRowHeight / 2.0, width() - 32, kRowHeight);
}

QAccessible::State StatusWheel::partState(int index) const
{
    QAccessible::State s;
    s.selectable = true;
    s.selected = index == centredIndex();
    s.focusable = true;
    s.focused = s.selected && hasFocus();
    s.offscreen = !rect().intersects(_rowRect(index).toAlignedRect());
    return s;
}

QRect StatusWheel::partRect(int index) const
{
    return _rowRect(index).toAlignedRect();
}

void StatusWheel::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    // What a screen reader follows is the centred entry, as when the wheel turns. Qt tells of
    // the wheel itself only after this handler, which would leave the entry unheard.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus()) {
            KitAccessibility::partFocused(this, centredIndex());
        }
    });
}

void StatusWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (auto *panel = qobject_cast<StatusWheelPanel *>(parentWidget())) {
        p.setOpacity(panel->opacity());
    }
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
        // 16 px away from the centre, 20 px in it, at the user's text size.
        p.setFont(
            theme().font(16 + 4 * closeness, closeness > 0.5 ? QFont::DemiBold : QFont::Normal));
        QColor color = closeness > 0.5 ? c.onSecondaryContainer : c.onSurfaceVariant;
        color.setAlphaF(std::clamp(1.0 - std::abs(distance) * 0.28, 0.25, 1.0));
        p.setPen(color);
        const QRectF row = _rowRect(i);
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
        // Let go between two rows: the nearer one is centred.
        _setOffset(std::round(_offset));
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
    default:
        ThemedWidget::keyPressEvent(event);
    }
}

QCoro::Task<std::optional<QString>> StatusWheel::pick(QWidget *context,
                                                      QList<StatusFilterOption> options,
                                                      QString selected, KitClock *clock)
{
    QWidget *window = context->window();
    // The window as it is now, for the panel's blurred background.
    const QImage backdrop = window->grab().toImage();
    auto *wheel = new StatusWheel(std::move(options), selected);
    auto *panel = new StatusWheelPanel(wheel, backdrop, clock);
    panel->resize(window->size());
    // The panel draws its own barrier and surface over the whole window.
    OverlayEntry *entry = OverlayHost::of(context)->showPopup(panel, QPoint(0, 0));
    QPointer<OverlayEntry> watched(entry);
    connect(wheel, &StatusWheel::changed, entry, [watched](const QString &value) {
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

// --- StatusWheelPanel ---

StatusWheelPanel::StatusWheelPanel(StatusWheel *wheel, QImage backdrop, KitClock *clock,
                                   QWidget *parent)
    : ThemedWidget(parent), _wheel(wheel),
      _open(new ClockAnimation(clock, kOpenMs, Easing::easeOutCubic, this)),
      _backdrop(std::move(backdrop))
{
    setObjectName(QStringLiteral("statusWheelPanel"));
    wheel->setParent(this);
    connect(_open, &ClockAnimation::valueChanged, this, [this] {
        _place();
        update();
        _wheel->update();
    });
    _open->start();
}

QSize StatusWheelPanel::sizeHint() const
{
    // The whole layer it lies on.
    return parentWidget() ? parentWidget()->size() : size();
}

QRect StatusWheelPanel::panelRect() const
{
    const int w = std::max(0, width() - 2 * kSideMargin);
    const int h = StatusWheel::kHeight + 2 * kPadding;
    return QRect(kSideMargin, (height() - h) / 2, w, h);
}

double StatusWheelPanel::scale() const
{
    return kStartScale + (1.0 - kStartScale) * _open->value();
}

double StatusWheelPanel::opacity() const
{
    return _open->value();
}

bool StatusWheelPanel::isOpening() const
{
    return _open->isRunning();
}

void StatusWheelPanel::_place()
{
    const QRectF full(panelRect());
    const double s = scale();
    const QRectF now(full.center().x() - full.width() * s / 2,
                     full.center().y() - full.height() * s / 2, full.width() * s,
                     full.height() * s);
    _wheel->setGeometry(
        now.adjusted(kPadding * s, kPadding * s, -kPadding * s, -kPadding * s).toAlignedRect());
}

void StatusWheelPanel::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _blurBackdrop();
    _place();
}

void StatusWheelPanel::_blurBackdrop()
{
    _blurred = QImage();
    const QRect r = panelRect();
    if (_backdrop.isNull() || r.isEmpty()) {
        return;
    }
    const double dpr = _backdrop.devicePixelRatio();
    QImage part =
        _backdrop.copy(QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect());
    // Shrunk and brought back smoothly, three times: a soft blur, cheap enough for one
    // opening.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize small(std::max(1, part.width() / 12), std::max(1, part.height() / 12));
        part = part.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    _blurred = part;
}

void StatusWheelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double fade = opacity();
    p.fillRect(rect(), withOpacity(colors().scrim, kBarrierOpacity * fade));
    const QRectF full(panelRect());
    const double s = scale();
    p.translate(full.center());
    p.scale(s, s);
    p.translate(-full.center());
    QPainterPath shape;
    shape.addRoundedRect(full, kRadius, kRadius);
    p.setOpacity(fade);
    p.setClipPath(shape);
    if (!_blurred.isNull()) {
        p.drawImage(full, _blurred);
        // The barrier lies over what the panel blurs.
        p.fillRect(full, withOpacity(colors().scrim, kBarrierOpacity));
    }
    p.fillRect(full, withOpacity(colors().surfaceContainerHigh, 0.78));
}

void StatusWheelPanel::mousePressEvent(QMouseEvent *event)
{
    // Outside the panel: closed without a change.
    if (!panelRect().contains(event->position().toPoint())) {
        if (OverlayEntry *entry = OverlayEntry::of(this)) {
            entry->dismiss();
        }
    }
}

#include "moc_status_wheel.cpp"
