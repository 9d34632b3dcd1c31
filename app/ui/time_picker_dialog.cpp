/*
 * Lets the user choose an hour and a minute with two number boxes and a clock dial, and hands the
 * result back through an overlay. The dialog alone holds the time, range and mode; the dial reads
 * them when it paints, and _refresh() pushes them to the boxes. Clicks, drags and arrow keys go
 * through setHour() or setMinute() into setSelectedTime(), which clamps, refreshes and then emits.
 * pick() wraps it all in a coroutine: it builds the dialog, sets the range, shows it and waits for
 * the overlay entry's result.
 */
#include "ui/time_picker_dialog.h"

#include "ui/button.h"
#include "ui/control.h"
#include "ui/kit_texts.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>
#include <numbers>

namespace {
// Side of the square dial in pixels. The centre is at 128, 128, and both ring radii are derived
// from it.
constexpr int kDial = 256;
} // namespace

// One of the two number boxes above the dial.
class TimeSegment : public Control
{
public:
    explicit TimeSegment(QWidget *parent = nullptr) : Control(parent) { setFixedSize(96, 80); }
    void setValue(int value)
    {
        _value = value;
        // Padded to two digits like the painted number, so 7 is announced as "07".
        setAccessibleDescription(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
        update();
    }
    void setActive(bool active)
    {
        _active = active;
        update();
    }
    // Up and Down step the number (the dialog wraps and clamps it).
    std::function<void(int)> onStep;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && onStep) {
            onStep(event->key() == Qt::Key_Up ? 1 : -1);
            // Returning here keeps the key from the base class. Without an onStep handler, Up and
            // Down go to Control like other keys.
            return;
        }
        Control::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const ColorScheme &c = colors();
        const QPainterPath shape = Paint::roundedRect(QRectF(rect()), Radius::sm);
        p.fillPath(shape, _active ? c.primaryContainer : c.surfaceContainerHighest);
        Paint::stateLayer(p, shape, c.onSurface, stateOpacity());
        QFont f = theme().font(TextRole::displayMedium);
        f.setPixelSize(45); // the numbers keep their size whatever the text scale
        p.setFont(f);
        p.setPen(_active ? c.onPrimaryContainer : c.onSurface);
        p.drawText(rect(), Qt::AlignCenter,
                   QStringLiteral("%1").arg(_value, 2, 10, QLatin1Char('0')));
    }

private:
    int _value = 0;
    bool _active = false;
};

// Draws the picker's time and turns mouse positions back into hours or minutes. It keeps no value
// of its own, so it can't drift from the dialog, but each change there has to trigger a repaint
// here.
class ClockDial : public ThemedWidget
{
public:
    explicit ClockDial(TimePickerDialog *picker) : ThemedWidget(picker), _picker(picker)
    {
        setFixedSize(kDial, kDial);
        setCursor(Qt::PointingHandCursor);
    }

    // Where the hand points for the current mode and value.
    QPointF handEnd() const
    {
        const QTime t = _picker->selectedTime();
        if (_picker->mode() == TimePickerDialog::Mode::hours) {
            // Both rings share twelve positions: 15:00 gives index 3 on the inner ring, 03:00 the
            // same index on the outer one.
            return pointFor(t.hour() % 12, 12, t.hour() >= 12 ? innerRadius() : outerRadius());
        }
        return pointFor(t.minute(), 60, outerRadius());
    }

    QPointF pointFor(int index, int of, double radius) const
    {
        // Subtracting a quarter turn puts index 0 at the top, and since y grows downwards, higher
        // indexes run clockwise. Index 3 of 12 gives angle 0, the point straight to the right of
        // the centre.
        const double angle = 2 * std::numbers::pi * index / of - std::numbers::pi / 2;
        return QPointF(kDial / 2.0 + radius * std::cos(angle),
                       kDial / 2.0 + radius * std::sin(angle));
    }
    // 128 - 24 = 104: the knob drawn at the hand's end has radius 24, so on this ring it just
    // reaches the dial's edge.
    static double outerRadius() { return kDial / 2.0 - 24; }
    static double innerRadius() { return kDial / 2.0 - 60; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const ColorScheme &c = colors();
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceContainerHighest);
        p.drawEllipse(rect());
        const QPointF centre(kDial / 2.0, kDial / 2.0);
        const QPointF end = handEnd();
        p.setBrush(c.primary);
        p.drawEllipse(centre, 4, 4);
        p.setPen(QPen(c.primary, 2));
        p.drawLine(centre, end);
        p.setPen(Qt::NoPen);
        // The knob goes down before the labels, so that the selected number is painted on top of
        // it.
        p.drawEllipse(end, 24, 24);

        const bool hours = _picker->mode() == TimePickerDialog::Mode::hours;
        const QTime t = _picker->selectedTime();
        QFont f = theme().font(TextRole::bodyLarge);
        f.setPixelSize(16);
        p.setFont(f);
        auto label = [&](int value, const QPointF &at, bool allowed, bool selected, bool small) {
            QFont lf = f;
            if (small) {
                lf.setPixelSize(14);
            }
            p.setFont(lf);
            p.setPen(selected  ? c.onPrimary
                     : allowed ? c.onSurface
                               : withOpacity(c.onSurface, StateLayer::disabledContent));
            p.drawText(QRectF(at.x() - 20, at.y() - 20, 40, 40), Qt::AlignCenter,
                       QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
        };
        if (hours) {
            for (int h = 0; h < 12; ++h) {
                label(h, pointFor(h, 12, outerRadius()), _picker->isHourAllowed(h), t.hour() == h,
                      false);
                label(h + 12, pointFor(h, 12, innerRadius()), _picker->isHourAllowed(h + 12),
                      t.hour() == h + 12, true);
            }
        } else {
            // Only multiples of five get a label. At minute 23 no label counts as selected, and
            // the knob sits between 20 and 25.
            for (int m = 0; m < 60; m += 5) {
                label(m, pointFor(m, 60, outerRadius()), _picker->isAllowed(QTime(t.hour(), m)),
                      t.minute() == m, false);
            }
        }
    }

    void mousePressEvent(QMouseEvent *event) override { _pick(event->position()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton) {
            _pick(event->position());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The last position must be picked before the mode changes; afterwards the same point
        // would be read as a minute.
        _pick(event->position());
        if (_picker->mode() == TimePickerDialog::Mode::hours) {
            _picker->setMode(TimePickerDialog::Mode::minutes);
        }
    }

private:
    // The inverse of pointFor(): the angle gives the number and, for hours, the distance from the
    // centre gives the ring.
    void _pick(const QPointF &pos)
    {
        const QPointF d = pos - QPointF(kDial / 2.0, kDial / 2.0);
        // atan2 measures from the right-hand side, so a quarter turn is added to start at the top.
        // Points in the upper left quarter then come out negative and are moved up by a full turn.
        double angle = std::atan2(d.y(), d.x()) + std::numbers::pi / 2;
        if (angle < 0) {
            angle += 2 * std::numbers::pi;
        }
        const double distance = std::hypot(d.x(), d.y());
        if (_picker->mode() == TimePickerDialog::Mode::hours) {
            // The remainder folds the last half step back to the top: 350 degrees is 11.67 steps,
            // rounds to 12 and becomes 0.
            int h = int(std::lround(angle / (2 * std::numbers::pi) * 12)) % 12;
            // The border between the rings lies halfway, at (104 + 68) / 2 = 86 pixels from the
            // centre; anything closer counts as 12 to 23.
            if (distance < (outerRadius() + innerRadius()) / 2) {
                h += 12;
            }
            _picker->setHour(h);
        } else {
            _picker->setMinute(int(std::lround(angle / (2 * std::numbers::pi) * 60)) % 60);
        }
        update();
    }

    TimePickerDialog *_picker;
};

// Cuts the initial time to whole minutes, and starts at 00:00 when it is invalid. No range is set
// yet, so nothing is clamped here.
TimePickerDialog::TimePickerDialog(const QTime &initial, const Texts &texts, QWidget *parent)
    : ThemedWidget(parent),
      _time(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::md);
    layout->setSpacing(20);
    layout->addWidget(new TextLabel(KitTexts::orOwn(texts.title, KitTexts::selectTime),
                                    TextRole::labelLarge, ColorRole::onSurfaceVariant));
    auto *fields = new QHBoxLayout;
    fields->setSpacing(6);
    _hourField = new TimeSegment;
    _hourField->setObjectName(QStringLiteral("timePickerHour"));
    _hourField->setAccessibleName(KitTexts::hour());
    _minuteField = new TimeSegment;
    _minuteField->setObjectName(QStringLiteral("timePickerMinute"));
    _minuteField->setAccessibleName(KitTexts::minute());
    auto *colon = new TextLabel(QStringLiteral(":"), TextRole::displayMedium, ColorRole::onSurface);
    fields->addStretch(1);
    fields->addWidget(_hourField);
    fields->addWidget(colon);
    fields->addWidget(_minuteField);
    fields->addStretch(1);
    layout->addLayout(fields);
    connect(_hourField, &Control::clicked, this, [this] { setMode(Mode::hours); });
    connect(_minuteField, &Control::clicked, this, [this] { setMode(Mode::minutes); });
    _hourField->onStep = [this](int step) {
        setMode(Mode::hours);
        // Adding 24 keeps the left side of % from going negative: one step down from 0 gives 23.
        // If the range excludes the new hour, setHour() ignores the step.
        setHour((_time.hour() + step + 24) % 24);
    };
    _minuteField->onStep = [this](int step) {
        setMode(Mode::minutes);
        // Minutes wrap within the hour: a step up from 59 gives 0 and leaves the hour as it is.
        setMinute((_time.minute() + step + 60) % 60);
    };
    _dial = new ClockDial(this);
    layout->addWidget(_dial, 0, Qt::AlignHCenter);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new Button(KitTexts::orOwn(texts.cancel, KitTexts::cancel), Button::Kind::text);
    auto *ok = new Button(KitTexts::orOwn(texts.confirm, KitTexts::ok), Button::Kind::text);
    connect(cancel, &Button::clicked, this, [this] {
        if (OverlayEntry *entry = OverlayEntry::of(this)) {
            entry->close();
        }
    });
    connect(ok, &Button::clicked, this, &TimePickerDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);
    // Has to come after both fields and the dial are created, because _refresh() uses all three
    // pointers.
    _refresh();
}

void TimePickerDialog::setRange(const QTime &minimum, const QTime &maximum)
{
    // Limits are cut to whole minutes like the selected time, so a minimum of 09:00:30 still
    // allows 09:00.
    _min = minimum.isValid() ? QTime(minimum.hour(), minimum.minute()) : QTime();
    _max = maximum.isValid() ? QTime(maximum.hour(), maximum.minute()) : QTime();
    // A reversed range shrinks to its minimum: 18:00 to 09:00 leaves 18:00 as the only choice.
    if (_min.isValid() && _max.isValid() && _min > _max) {
        _max = _min;
    }
    // Pulls the current time into the new range, emitting selectedTimeChanged if it moves. The
    // separate refresh below is needed when it doesn't move, since the dial's greyed labels may
    // still change.
    setSelectedTime(_time);
    _refresh();
}

bool TimePickerDialog::isAllowed(const QTime &time) const
{
    return (!_min.isValid() || time >= _min) && (!_max.isValid() || time <= _max);
}

bool TimePickerDialog::isHourAllowed(int hour) const
{
    // An hour counts as allowed when at least one of its minutes is. Checking :00 and :59 isn't
    // enough: for 09:20 to 09:40 both fail, and only the comparison with the limits' own hours
    // lets 9 through.
    return isAllowed(QTime(hour, 59)) || isAllowed(QTime(hour, 0)) ||
           (_min.isValid() && _min.hour() == hour) || (_max.isValid() && _max.hour() == hour);
}

QTime TimePickerDialog::_clamp(const QTime &time) const
{
    if (_min.isValid() && time < _min) {
        return _min;
    }
    if (_max.isValid() && time > _max) {
        return _max;
    }
    return time;
}

void TimePickerDialog::setSelectedTime(const QTime &time)
{
    const QTime next = _clamp(QTime(time.hour(), time.minute()));
    // An unchanged time causes neither repaint nor signal, so dragging within one dial step stays
    // quiet. The refresh comes before the signal, so slots find the fields up to date.
    if (next != _time) {
        _time = next;
        _refresh();
        emit selectedTimeChanged(_time);
    }
}

void TimePickerDialog::setHour(int hour)
{
    if (!isHourAllowed(hour)) {
        return;
    }
    // The minute is kept, then clamped if the new hour is only partly in range: with a minimum of
    // 09:30, going from 10:10 to hour 9 gives 09:30.
    setSelectedTime(QTime(std::clamp(hour, 0, 23), _time.minute()));
}

// Unlike setHour(), this ignores a minute outside the range instead of moving to the nearest
// limit: with a minimum of 09:30, minute 10 of hour 9 changes nothing.
void TimePickerDialog::setMinute(int minute)
{
    const QTime wanted(_time.hour(), std::clamp(minute, 0, 59));
    if (isAllowed(wanted)) {
        setSelectedTime(wanted);
    }
}

void TimePickerDialog::setMode(Mode mode)
{
    _mode = mode;
    _refresh();
}

void TimePickerDialog::_refresh()
{
    _hourField->setValue(_time.hour());
    _minuteField->setValue(_time.minute());
    _hourField->setActive(_mode == Mode::hours);
    _minuteField->setActive(_mode == Mode::minutes);
    // A repaint is enough here, because the dial asks the dialog for time and mode while painting.
    _dial->update();
}

void TimePickerDialog::accept()
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->close(_time);
    }
}

QCoro::Task<std::optional<QTime>> TimePickerDialog::pick(QWidget *context, const QTime &initial,
                                                         const QTime &minimum, const QTime &maximum,
                                                         const Texts &texts)
{
    auto *picker = new TimePickerDialog(initial, texts);
    // Set before the dialog is shown, so an initial time outside the range is already clamped when
    // it appears.
    picker->setRange(minimum, maximum);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(picker);
    const QVariant answer = co_await entry->result();
    // An invalid answer means that no time was handed over, which is different from choosing
    // 00:00.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toTime();
}

#include "moc_time_picker_dialog.cpp"
