/*
 * Lets the user choose one day from a limited range, in a dialog that closes with the chosen date.
 * The dialog holds the state: the range, the selected day and the first day of the month in view.
 * The grid paints that state and sends clicks and keys back through setSelectedDate() and
 * showMonth(). When either changes something, _refresh() brings the header, buttons and grid in
 * line. pick() wraps it all: it shows the dialog, waits for the overlay entry's result and returns
 * the date, or nothing if there was none.
 */
#include "ui/date_picker_dialog.h"

#include "ui/button.h"
#include "ui/divider.h"
#include "ui/focus_visibility.h"
#include "ui/icon_button.h"
#include "ui/kit_texts.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kCell = 40;
} // namespace

// The days of one month in weeks starting on Monday, with the weekday initials on top.
class DayGrid : public ThemedWidget
{
public:
    explicit DayGrid(DatePickerDialog *picker) : ThemedWidget(picker), _picker(picker)
    {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // One row of weekday letters and six of weeks. A 31-day month that starts on a Sunday has
        // 6 empty cells before it, and its 37 cells need the sixth week.
        setFixedSize(7 * kCell, 7 * kCell);
    }

    QDate dayAt(const QPoint &pos) const
    {
        const int col = pos.x() / kCell;
        // The top row holds the weekday letters, so a point there gives row -1 and no day.
        const int row = pos.y() / kCell - 1;
        if (row < 0 || col < 0 || col > 6 || row > 5) {
            return {};
        }
        const QDate month = _picker->shownMonth();
        const int lead = month.dayOfWeek() - 1;
        // In a month starting on a Wednesday lead is 2: row 0, column 2 gives 0 + 2 - 2 + 1 = 1,
        // and row 1, column 0 gives 7 + 0 - 2 + 1 = 6.
        const int day = row * 7 + col - lead + 1;
        if (day < 1 || day > month.daysInMonth()) {
            return {};
        }
        return QDate(month.year(), month.month(), day);
    }

    QRect cellOf(const QDate &day) const
    {
        const QDate month = _picker->shownMonth();
        // The inverse of dayAt(). With the month starting on a Wednesday, day 6 has index 2 + 5 =
        // 7, which is column 0 of the second week, at y = 80 below the letters.
        const int index = month.dayOfWeek() - 1 + day.day() - 1;
        return QRect((index % 7) * kCell, (index / 7 + 1) * kCell, kCell, kCell);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const ColorScheme &c = colors();
        p.setFont(theme().font(TextRole::bodyLarge));
        const QStringList letters = DatePickerDialog::weekdayLetters();
        p.setPen(c.onSurface);
        for (int i = 0; i < 7; ++i) {
            p.drawText(QRect(i * kCell, 0, kCell, kCell), Qt::AlignCenter, letters.at(i));
        }
        const QDate month = _picker->shownMonth();
        const QDate today = QDate::currentDate();
        p.setFont(theme().font(TextRole::bodyMedium));
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QDate day(month.year(), month.month(), d);
            const QRectF cell = QRectF(cellOf(day)).adjusted(2, 2, -2, -2);
            const bool selectable = _picker->isSelectable(day);
            const bool selected = day == _picker->selectedDate();
            QColor text =
                selectable ? c.onSurface : withOpacity(c.onSurface, StateLayer::disabledContent);
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.primary);
                p.drawEllipse(cell);
                text = c.onPrimary;
                // The grid has the focus as a whole; the ring goes round the selected day because
                // that is what the keys move. With another month in view no ring is drawn.
                if (FocusVisibility::shownOn(this)) {
                    p.setPen(QPen(c.secondary, 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(cell.adjusted(-1.5, -1.5, 1.5, 1.5));
                }
            } else {
                // Outside the days _hover is an invalid date, which equals no day of the loop.
                if (selectable && day == _hover) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(withOpacity(c.onSurface, StateLayer::hover));
                    p.drawEllipse(cell);
                }
                // Today gets its outline only while it is not selected, and keeps the faded text
                // when it lies outside the range.
                if (day == today) {
                    p.setPen(QPen(c.primary, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(cell.adjusted(0.5, 0.5, -0.5, -0.5));
                    if (selectable) {
                        text = c.primary;
                    }
                }
            }
            p.setPen(text);
            p.drawText(cell, Qt::AlignCenter, QString::number(d));
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QDate day = dayAt(event->position().toPoint());
        // Compares days rather than positions, so moving within one cell causes no repaint.
        if (day != _hover) {
            _hover = day;
            update();
        }
    }

    void leaveEvent(QEvent *) override
    {
        _hover = {};
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Empty cells give an invalid date and days outside the range stay possible here;
            // setSelectedDate() refuses both.
            _picker->setSelectedDate(dayAt(event->position().toPoint()));
        }
    }

    // Arrows move the chosen day (a week up and down, a month with Page Up / Down), within
    // the range; Return confirms it.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QDate day = _picker->selectedDate();
        QDate next;
        switch (event->key()) {
        case Qt::Key_Left:
            next = day.addDays(-1);
            break;
        case Qt::Key_Right:
            next = day.addDays(1);
            break;
        case Qt::Key_Up:
            next = day.addDays(-7);
            break;
        case Qt::Key_Down:
            next = day.addDays(7);
            break;
        case Qt::Key_PageUp:
            // addMonths() shortens the day where needed: a month back from 31 March is the last
            // day of February.
            next = day.addMonths(-1);
            break;
        case Qt::Key_PageDown:
            next = day.addMonths(1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _picker->accept();
            return;
        default:
            ThemedWidget::keyPressEvent(event);
            return;
        }
        // A step past the end stops at the limit: with 20 May as the last day, Page Down on 10 May
        // aims at 10 June and lands on 20 May.
        next = DatePickerDialog::clampDate(next, _picker->firstDate(), _picker->lastDate());
        _picker->setSelectedDate(next);
        // setSelectedDate() leaves the month in view alone, so the grid has to follow the day
        // here. This also brings the selected day back after the user has leafed away.
        _picker->showMonth(next.year(), next.month());
        update();
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // The focus ring is part of the painting, so gaining or losing focus needs a repaint.
        update();
        ThemedWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        ThemedWidget::focusOutEvent(event);
    }

private:
    DatePickerDialog *_picker;
    QDate _hover;
};

QDate DatePickerDialog::clampDate(const QDate &day, const QDate &first, const QDate &last)
{
    // Without two valid limits the day passes through unchanged, even an invalid one.
    if (!first.isValid() || !last.isValid()) {
        return day;
    }
    // Must come before std::clamp, whose result is undefined when the lower limit exceeds the
    // upper. An invalid day also falls back to the first one.
    if (first > last) {
        return first;
    }
    if (!day.isValid()) {
        return first;
    }
    return std::clamp(day, first, last);
}

// A last day before the first is raised to the first, which leaves a range of one day.
DatePickerDialog::DatePickerDialog(const QDate &initial, const QDate &first, const QDate &last,
                                   const Texts &texts, QWidget *parent)
    : ThemedWidget(parent), _first(first), _last(std::max(first, last))
{
    _selected = clampDate(initial.isValid() ? initial : QDate::currentDate(), _first, _last);
    // The month in view is stored as its first day. The grid takes its leading empty cells from
    // that weekday, and months can be compared as plain dates.
    _month = QDate(_selected.year(), _selected.month(), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 8);
    layout->setSpacing(0);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(Spacing::xl, 0, Spacing::xl, Spacing::md);
    header->setSpacing(20);
    header->addWidget(new TextLabel(KitTexts::orOwn(texts.title, KitTexts::selectDate),
                                    TextRole::labelLarge, ColorRole::onSurfaceVariant));
    _headline = new TextLabel({}, TextRole::headlineLarge, ColorRole::onSurface);
    header->addWidget(_headline);
    layout->addLayout(header);
    layout->addWidget(new Divider);

    auto *monthRow = new QHBoxLayout;
    monthRow->setContentsMargins(12, 4, 12, 0);
    _monthButton = new Button({}, Button::Kind::text);
    connect(_monthButton, &Button::clicked, this, &DatePickerDialog::_chooseYear);
    _previous = new IconButton(QStringLiteral("chevron_left"));
    _previous->setToolTip(KitTexts::previousMonth());
    _next = new IconButton(QStringLiteral("chevron_right"));
    _next->setToolTip(KitTexts::nextMonth());
    connect(_previous, &IconButton::clicked, this, &DatePickerDialog::showPreviousMonth);
    connect(_next, &IconButton::clicked, this, &DatePickerDialog::showNextMonth);
    monthRow->addWidget(_monthButton);
    monthRow->addStretch(1);
    monthRow->addWidget(_previous);
    monthRow->addWidget(_next);
    layout->addLayout(monthRow);

    _grid = new DayGrid(this);
    _grid->setObjectName(QStringLiteral("datePickerDays"));
    layout->addWidget(_grid, 0, Qt::AlignHCenter);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(12, 8, 12, 4);
    actions->addStretch(1);
    auto *cancel = new Button(KitTexts::orOwn(texts.cancel, KitTexts::cancel), Button::Kind::text);
    auto *ok = new Button(KitTexts::orOwn(texts.confirm, KitTexts::ok), Button::Kind::text);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    connect(cancel, &Button::clicked, this, [this] {
        // Closes without passing a date, unlike accept(); pick() returns nullopt when the result
        // is not valid.
        if (OverlayEntry *entry = OverlayEntry::of(this)) {
            entry->close();
        }
    });
    connect(ok, &Button::clicked, this, &DatePickerDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);
    // Comes last, as it writes to the headline, the month row and the grid, which must exist by
    // then.
    _refresh();
}

QSize DatePickerDialog::sizeHint() const
{
    // The width is fixed by the grid, 7 * 40 + 48 = 328 px; only the height follows the layout.
    return {7 * kCell + 48, layout()->totalSizeHint().height()};
}

QWidget *DatePickerDialog::dayGrid() const
{
    return _grid;
}

QRect DatePickerDialog::dayRect(const QDate &day) const
{
    return _grid->cellOf(day);
}

QStringList DatePickerDialog::weekdayLetters()
{
    const QLocale locale = KitTexts::locale();
    QStringList out;
    // Runs from Monday to Sunday whatever the locale's first day of the week is, to match the
    // columns of the grid.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        out << locale.dayName(day, QLocale::NarrowFormat);
    }
    return out;
}

QString DatePickerDialog::spokenDate(const QDate &day)
{
    return KitTexts::locale().toString(day, QLocale::LongFormat);
}

bool DatePickerDialog::isSelectable(const QDate &day) const
{
    return day.isValid() && day >= _first && day <= _last;
}

bool DatePickerDialog::setSelectedDate(const QDate &day)
{
    if (!isSelectable(day) || day == _selected) {
        // Choosing the selected day again returns true but emits nothing; a refused day returns
        // false and changes nothing.
        return isSelectable(day);
    }
    _selected = day;
    _refresh();
    emit selectedDateChanged(day);
    return true;
}

void DatePickerDialog::showMonth(int year, int month)
{
    QDate m(year, month, 1);
    // The limits are compared by their months. With 15 March as the first day, 1 March lies before
    // the range, yet March must still be shown.
    const QDate firstMonth(_first.year(), _first.month(), 1);
    const QDate lastMonth(_last.year(), _last.month(), 1);
    m = std::clamp(m, firstMonth, lastMonth);
    if (m != _month) {
        _month = m;
        _refresh();
    }
}

void DatePickerDialog::_refresh()
{
    _headline->setText(KitTexts::pickerDate(_selected));
    _monthButton->setText(KitTexts::locale().toString(_month, QStringLiteral("MMMM yyyy")));
    // The arrow appears, and the button works, only when the range spans more than one calendar
    // year, as there is nothing to choose otherwise.
    _monthButton->setIcon(_first.year() != _last.year() ? QStringLiteral("arrow_drop_down")
                                                        : QString());
    _monthButton->setEnabled(_first.year() != _last.year());
    // Leafing stops at the months that hold the first and last day, the same limits showMonth()
    // clamps to.
    _previous->setEnabled(_month > QDate(_first.year(), _first.month(), 1));
    _next->setEnabled(_month < QDate(_last.year(), _last.month(), 1));
    _grid->update();
}

void DatePickerDialog::_chooseYear()
{
    auto *menu = new PopupMenu;
    for (int y = _first.year(); y <= _last.year(); ++y) {
        // The year serves as both id and label, so the chosen id can be turned straight back into
        // a number.
        menu->addItem(QString::number(y), QString::number(y));
    }
    menu->setCheckedId(QString::number(_month.year()));
    // Keeps the month and changes the year, and showMonth() corrects the result: with a range
    // ending in March 2025, going from October 2024 to 2025 shows March.
    connect(menu, &PopupMenu::triggered, this,
            [this](const QString &id) { showMonth(id.toInt(), _month.month()); });
    menu->popup(_monthButton);
}

void DatePickerDialog::accept()
{
    // The date leaves through the overlay entry that holds the dialog; without an entry this does
    // nothing.
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->close(_selected);
    }
}

QCoro::Task<std::optional<QDate>> DatePickerDialog::pick(QWidget *context, const QDate &initial,
                                                         const QDate &first, const QDate &last,
                                                         const Texts &texts)
{
    auto *picker = new DatePickerDialog(initial, first, last, texts);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(picker);
    // Suspends until the entry has a result. The dates and texts come in as references, which a
    // coroutine does not copy, so they are used only before this point.
    const QVariant answer = co_await entry->result();
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toDate();
}

#include "moc_date_picker_dialog.cpp"
