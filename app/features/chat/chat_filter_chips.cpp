/*
 * Shows one chip per filter key in a strip that scrolls sideways, with round buttons laid over its
 * ends. A tap on a chip only emits selected(); the highlight moves when the owner answers with
 * setSelectedKey(). A button click goes through scrollBy(), whose animation moves the scroll bar,
 * and the bar's signals bring the flow back to _updateScrollButtons(), which decides which buttons
 * show. The chips are stored in the order of ChatList::filterKeys(), and the lookups by key depend
 * on that.
 */
#include "features/chat/chat_filter_chips.h"

#include "features/chat/chat_list_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/chip.h"
#include "ui/clock_animation.h"
#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/scroll_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// Room under the chips for the scroll bar.
constexpr int kBarRoom = 10;
constexpr int kChipGap = 8;
constexpr int kSide = 12;
} // namespace

ChatFilterScrollButton::ChatFilterScrollButton(const QString &icon, QWidget *parent)
    : Control(parent), _icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    // Without focus of its own, a click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(icon);
}

QSize ChatFilterScrollButton::sizeHint() const
{
    // The margin on each side leaves room for the shadow: 28 + 2 * 4 = 36 px square.
    return {kDiameter + 2 * kShadowMargin, kDiameter + 2 * kShadowMargin};
}

void ChatFilterScrollButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - kDiameter) / 2.0, (height() - kDiameter) / 2.0, kDiameter,
                        kDiameter);
    Paint::shadow(p, circle, kDiameter / 2.0, 2);
    QColor fill = colors().primary;
    if (stateOpacity() > 0) {
        // Hover and press feedback mixes the icon's colour into the fill by the state's opacity.
        fill = blend(fill, colors().onPrimary, stateOpacity());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    // Insetting the 28 px circle by 5 px on each side leaves 18 px for the chevron.
    Icon::paint(p, circle.adjusted(5, 5, -5, -5), _icon, colors().onPrimary);
}

ChatFilterChips::ChatFilterChips(QWidget *parent)
    : ThemedWidget(parent), _area(new ScrollArea(this)),
      _back(new ChatFilterScrollButton(QStringLiteral("chevron_left"), this)),
      _forward(new ChatFilterScrollButton(QStringLiteral("chevron_right"), this)),
      _animation(new ClockAnimation(nullptr, kScrollMs, Easing::easeOutCubic, this))
{
    setObjectName(QStringLiteral("chat-filter-chips"));
    // The strip keeps its own width instead of being fitted to the area, which is what gives the
    // bar a range to scroll.
    _area->setWidgetResizable(false);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(kSide, 0, kSide - kChipGap, 0);
    row->setSpacing(kChipGap);
    for (const QString &key : ChatList::filterKeys()) {
        auto *chip = new Chip(QString(), Chip::Kind::choice);
        chip->setObjectName(QStringLiteral("chat-filter-") + key);
        chip->setSelected(key == _selectedKey);
        connect(chip, &Chip::clicked, this, [this, key] {
            // A choice chip keeps itself selected; the owner decides what is selected.
            if (Chip *c = this->chip(key)) {
                c->setSelected(key == _selectedKey);
            }
            // Sent for the selected chip too; _selectedKey stays as it is until setSelectedKey()
            // is called.
            emit selected(key);
        });
        row->addWidget(chip);
        _chips.append(chip);
    }
    _area->setContent(strip);
    // Has to follow setContent(), because it sizes the strip through _area->widget().
    _retranslate();
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ChatFilterChips::_retranslate);
    connect(_area->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ChatFilterChips::_updateScrollButtons);
    // A resize or longer labels can change the range while the value stays the same, so both
    // signals are needed to keep the buttons right.
    connect(_area->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &ChatFilterChips::_updateScrollButtons);
    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        const double t = _animation->value();
        // Interpolates between the two ends: from 40 to 180, a value of 0.5 puts the bar at 110.
        _area->horizontalScrollBar()->setValue(
            int(std::lround(_animationFrom + (_animationTo - _animationFrom) * t)));
    });
    connect(_back, &Control::clicked, this, [this] { scrollBy(-kScrollStep); });
    connect(_forward, &Control::clicked, this, [this] { scrollBy(kScrollStep); });
    _back->hide();
    _forward->hide();
}

void ChatFilterChips::setAnimationClock(KitClock *clock)
{
    _animation->setClock(clock);
}

void ChatFilterChips::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    for (int i = 0; i < _chips.size(); ++i) {
        // Chip i belongs to filter key i, so the keys must keep their number and order for the
        // life of the widget.
        _chips[i]->setLabel(ChatList::filterLabel(ChatList::filterKeys().at(i), l10n));
    }
    if (QWidget *strip = _area->widget()) {
        // New labels change the chips' widths, and the area does not resize the strip on its own.
        strip->adjustSize();
    }
}

// Selects the chip of this key and clears the others, without emitting selected(). A key that has
// no chip leaves none selected.
void ChatFilterChips::setSelectedKey(const QString &key)
{
    _selectedKey = key;
    for (int i = 0; i < _chips.size(); ++i) {
        _chips[i]->setSelected(ChatList::filterKeys().at(i) == key);
    }
}

Chip *ChatFilterChips::chip(const QString &key) const
{
    const qsizetype i = ChatList::filterKeys().indexOf(key);
    return i >= 0 ? _chips.at(i) : nullptr;
}

int ChatFilterChips::scrollOffset() const
{
    return _area->horizontalScrollBar()->value();
}

int ChatFilterChips::maximumScrollOffset() const
{
    return _area->horizontalScrollBar()->maximum();
}

void ChatFilterChips::scrollBy(int delta)
{
    QScrollBar *bar = _area->horizontalScrollBar();
    _animationFrom = bar->value();
    // Starts from where the bar is now, so a second click during the animation counts from the
    // current position, not from the earlier target. With the bar at 100 and a maximum of 180, a
    // step of 140 ends at 180.
    _animationTo = std::clamp(bar->value() + delta, bar->minimum(), bar->maximum());
    _animation->start();
}

void ChatFilterChips::_updateScrollButtons()
{
    const QScrollBar *bar = _area->horizontalScrollBar();
    // Within 2 px of an end counts as being there: with a minimum of 0, a value of 2 hides the
    // back button and 3 allows it.
    const bool back = bar->value() > bar->minimum() + 2;
    const bool forward = bar->value() < bar->maximum() - 2;
    _canScrollBack = back;
    _canScrollForward = forward;
    // The flags are kept even when the pointer is away, so canScrollBack() and canScrollForward()
    // describe the position, while visibility also needs the hover.
    _back->setVisible(_hovering && _canScrollBack);
    _forward->setVisible(_hovering && _canScrollForward);
    if (_back->isVisible()) {
        _back->raise();
    }
    if (_forward->isVisible()) {
        _forward->raise();
    }
}

bool ChatFilterChips::event(QEvent *event)
{
    // Qt sends no Leave to the strip when the pointer moves onto one of its children.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        _hovering = event->type() == QEvent::Enter;
        _updateScrollButtons();
    }
    return ThemedWidget::event(event);
}

void ChatFilterChips::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The area fills the whole widget and the buttons lie on top of it, so they take no width from
    // the chips.
    _area->setGeometry(rect());
    _placeButtons();
    _updateScrollButtons();
}

void ChatFilterChips::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // After the first frame, when the strip has its size.
    QTimer::singleShot(0, this, &ChatFilterChips::_updateScrollButtons);
}

void ChatFilterChips::_placeButtons()
{
    const QSize s = _back->sizeHint();
    // Centres the buttons on the chips and not on the whole height, as the bottom 10 px are the
    // scroll bar's. At a height of 46 and a button of 36, y is 0.
    const int y = (height() - kBarRoom - s.height()) / 2;
    _back->setGeometry(0, y, s.width(), s.height());
    _forward->setGeometry(width() - s.width(), y, s.width(), s.height());
}

QSize ChatFilterChips::sizeHint() const
{
    // 32 stands in for the chip height while there are no chips, giving 32 + 10 + 4 = 46.
    const int chipHeight = _chips.isEmpty() ? 32 : _chips.first()->sizeHint().height();
    return {320, chipHeight + kBarRoom + 4};
}

#include "moc_chat_filter_chips.cpp"
