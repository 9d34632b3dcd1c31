/*
 * Draws a row of tabs and turns clicks, arrow keys, the wheel and calls from code into a current
 * tab and a scroll offset. Painting, hit testing and scrolling all take a tab's place from
 * tabRect, so they agree on where it is. Clicks and keys go through setCurrentIndex, which checks
 * the index, records where the indicator stands, starts the slide and emits currentChanged.
 * paintEvent then blends from that recorded place to the new tab and stores the resting place for
 * the next change.
 */
#include "ui/tab_bar.h"

#include "ui/clock_animation.h"
#include "ui/focus_visibility.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {
// Space on each side of a label when a tab's natural width is worked out; painting insets the
// label by only half of it.
constexpr int kPad = 16;
} // namespace

TabBar::TabBar(QWidget *parent)
    : ThemedWidget(parent), _animation(new ClockAnimation(nullptr, 200, Easing::easeOutCubic, this))
{
    setAttribute(Qt::WA_Hover);
    // Moves must arrive with no button held, or _hover would change only during a drag.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_animation, &ClockAnimation::valueChanged, this, [this] { update(); });
}

void TabBar::setTabs(const QList<Tab> &tabs)
{
    _tabs = tabs;
    // _labelAdvance notices a changed count or font by itself, but not new labels in the same
    // number, so the cache has to be emptied here.
    _advances.clear();
    // The current index is kept where it still exists, otherwise it falls to the last tab: 4 with
    // three new tabs becomes 2. A strip that was empty goes from -1 to 0. currentChanged is not
    // emitted for this.
    _current = tabs.isEmpty() ? -1 : std::clamp(_current, 0, int(tabs.size()) - 1);
    _scroll = 0;
    updateGeometry();
    update();
}

void TabBar::addTab(const QString &label, const QString &icon)
{
    _tabs.append({label, icon});
    _advances.clear();
    // The first tab of an empty strip becomes current without a signal.
    if (_current < 0) {
        _current = 0;
    }
    updateGeometry();
    update();
}

void TabBar::setScrollable(bool scrollable)
{
    _scrollable = scrollable;
    _scroll = 0;
    updateGeometry();
    update();
}

bool TabBar::_hasIcons() const
{
    for (const Tab &t : _tabs) {
        if (!t.icon.isEmpty()) {
            return true;
        }
    }
    return false;
}

int TabBar::_labelAdvance(int index) const
{
    const QFont font = theme().font(TextRole::titleSmall);
    // All labels are measured together once the font or the number of tabs differs from the cached
    // state. The index must be a valid tab, as it is not checked here.
    if (_advances.size() != _tabs.size() || font != _advancesFont) {
        const QFontMetrics fm(font);
        _advances.clear();
        for (const Tab &tab : _tabs) {
            _advances.append(fm.horizontalAdvance(tab.label));
        }
        _advancesFont = font;
    }
    return _advances[index];
}

int TabBar::_naturalWidth(int index) const
{
    return std::max(48, _labelAdvance(index) + 2 * kPad);
}

int TabBar::_contentWidth() const
{
    int w = 0;
    for (int i = 0; i < _tabs.size(); ++i) {
        w += _naturalWidth(i);
    }
    return w;
}

QSize TabBar::sizeHint() const
{
    return {_contentWidth(), _hasIcons() ? 64 : 48};
}

QSize TabBar::minimumSizeHint() const
{
    // Fixed tabs ask for the room of all their labels; a scrollable strip may shrink to 48 px,
    // since the rest can be scrolled to.
    return {_scrollable ? 48 : _contentWidth(), sizeHint().height()};
}

QRect TabBar::tabRect(int index) const
{
    if (index < 0 || index >= _tabs.size()) {
        return {};
    }
    if (!_scrollable) {
        // Each edge is truncated from the same fraction, so neighbours meet without a gap or
        // overlap. At 100 px with three tabs the edges fall at 0, 33 and 66, and the last tab
        // takes the pixel left over.
        const double w = double(width()) / _tabs.size();
        return QRect(int(index * w), 0, int((index + 1) * w) - int(index * w), height());
    }
    int x = -_scroll;
    for (int i = 0; i < index; ++i) {
        x += _naturalWidth(i);
    }
    return QRect(x, 0, _naturalWidth(index), height());
}

int TabBar::_tabAt(const QPoint &pos) const
{
    for (int i = 0; i < _tabs.size(); ++i) {
        if (tabRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void TabBar::setCurrentIndex(int index)
{
    // Out-of-range indices are dropped here, which lets the arrow keys pass the current index plus
    // or minus one unchecked.
    if (index < 0 || index >= _tabs.size() || index == _current) {
        return;
    }
    _indicatorFrom = _indicator;
    _current = index;
    _ensureVisible(index);
    // Before the first paint there is no recorded place to slide from, so the indicator simply
    // appears at its tab.
    if (!_indicatorFrom.isNull() && isVisible()) {
        _animation->start();
    }
    update();
    if (hasFocus()) {
        // The focus stays on the strip; what a screen reader follows is the tab.
        KitAccessibility::partFocused(this, index);
    }
    emit currentChanged(index);
}

void TabBar::_setScroll(int offset)
{
    // Content 500 px wide in a 300 px strip scrolls at most 200; content that fits gives 0.
    const int maxScroll = std::max(0, _contentWidth() - width());
    _scroll = std::clamp(offset, 0, maxScroll);
    update();
}

void TabBar::_ensureVisible(int index)
{
    if (!_scrollable) {
        return;
    }
    const QRect r = tabRect(index);
    // The tab is brought 24 px inside the edge, which leaves part of its neighbour in view. With a
    // scroll of 100 and a left edge at -30 the new offset is 46, and the tab then starts at 24.
    // _setScroll limits this at both ends.
    if (r.left() < 0) {
        _setScroll(_scroll + r.left() - 24);
    } else if (r.right() > width()) {
        _setScroll(_scroll + r.right() - width() + 24);
    }
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    const QFont f = theme().font(TextRole::titleSmall);
    p.setFont(f);
    const bool icons = _hasIcons();
    const bool ringShown = FocusVisibility::shownOn(this);
    _labelTexts.resize(size_t(_tabs.size()));
    for (int i = 0; i < _tabs.size(); ++i) {
        const QRect r = tabRect(i);
        if (r.right() < 0 || r.left() > width()) {
            continue;
        }
        const bool active = i == _current;
        const QColor content = !isEnabled() ? withOpacity(c.onSurface, StateLayer::disabledContent)
                               : active     ? c.primary
                                            : c.onSurfaceVariant;
        // One state layer at a time: pressed wins over focus, and focus over hover. The focus
        // layer is given only to the current tab.
        const double layer = i == _pressed           ? StateLayer::pressed
                             : (ringShown && active) ? StateLayer::focus
                             : i == _hover           ? StateLayer::hover
                                                     : 0;
        if (layer > 0 && isEnabled()) {
            p.fillRect(r, withOpacity(active ? c.primary : c.onSurface, layer));
        }
        QRect textRect = r.adjusted(kPad / 2, 0, -kPad / 2, 0);
        // In a strip with icons, a tab that has none keeps its label centred over the full height.
        if (icons && !_tabs[i].icon.isEmpty()) {
            Icon::paint(p, QRectF(r.center().x() - 12, r.top() + 10, 24, 24), _tabs[i].icon,
                        content);
            textRect.setTop(r.top() + 36);
            textRect.setBottom(r.bottom() - 6);
        }
        p.setPen(content);
        _labelTexts[size_t(i)].draw(p, textRect, Qt::AlignCenter, _tabs[i].label);
        if (active && ringShown) {
            // Clear of the current tab's indicator, which is painted over the tab's foot.
            Paint::focusRing(p, QRectF(r).adjusted(6, 6, -6, -6), 6);
        }
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), c.surfaceVariant);
    if (_current >= 0) {
        const QRect r = tabRect(_current);
        const int labelW = std::min(r.width() - 8, _labelAdvance(_current));
        const double thick = _indicatorThickness;
        const QRectF target(r.center().x() - labelW / 2.0, height() - thick, labelW, thick);
        QRectF shown = target;
        // Left edge and width are blended separately, so the indicator stretches or shrinks on its
        // way. Its top is taken from the target and does not move.
        if (_animation->isRunning() && !_indicatorFrom.isNull()) {
            const double t = _animation->value();
            shown = QRectF(
                _indicatorFrom.left() + (target.left() - _indicatorFrom.left()) * t, target.top(),
                _indicatorFrom.width() + (target.width() - _indicatorFrom.width()) * t, thick);
        }
        // The resting place is stored, not the blended one, and setCurrentIndex starts the next
        // slide from it.
        _indicator = target;
        QPainterPath path;
        // The shape reaches one thickness below the strip and the clip cuts that part off, so only
        // the upper corners look round. At 3 px it is 6 px high with its lower half hidden.
        path.addRoundedRect(shown.adjusted(0, 0, 0, thick), thick, thick);
        p.save();
        p.setClipRect(QRectF(0, height() - thick, width(), thick));
        p.fillPath(path,
                   isEnabled() ? c.primary : withOpacity(c.onSurface, StateLayer::disabledContent));
        p.restore();
    }
}

void TabBar::setIndicatorThickness(int pixels)
{
    if (pixels != _indicatorThickness) {
        _indicatorThickness = pixels;
        update();
    }
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = _tabAt(event->position().toPoint());
        update();
    }
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int at = _tabAt(event->position().toPoint());
    const int pressed = _pressed;
    _pressed = -1;
    update();
    // A click counts only if the button goes up over the tab it went down on; sliding off before
    // the release cancels it.
    if (at >= 0 && at == pressed && isEnabled()) {
        setCurrentIndex(at);
    }
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    const int at = _tabAt(event->position().toPoint());
    if (at != _hover) {
        _hover = at;
        update();
    }
}

void TabBar::leaveEvent(QEvent *)
{
    _hover = -1;
    update();
}

void TabBar::wheelEvent(QWheelEvent *event)
{
    if (!_scrollable) {
        // Ignored, the event goes on to the parent, so a page around fixed tabs can still scroll.
        event->ignore();
        return;
    }
    const QPoint delta =
        event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    // A horizontal delta is preferred, and a plain vertical wheel moves the strip sideways. A
    // notch of -120 is halved to -60 and scrolls 60 px towards the last tabs.
    const int d = delta.x() != 0 ? delta.x() : delta.y();
    _setScroll(_scroll - d);
    event->accept();
}

void TabBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left) {
        // At the first or last tab setCurrentIndex rejects the step, so the arrows do not wrap
        // round.
        setCurrentIndex(_current - 1);
    } else if (event->key() == Qt::Key_Right) {
        setCurrentIndex(_current + 1);
    } else {
        ThemedWidget::keyPressEvent(event);
    }
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The limit depends on the width, so the old offset is clamped again before the current tab is
    // brought into view.
    _setScroll(_scroll);
    // A strip that narrows keeps its current tab in view, as a change of tab does.
    if (_current >= 0) {
        _ensureVisible(_current);
    }
    // The recorded start belongs to the old width. Without it, a slide in progress shows the
    // indicator at its target at once.
    _indicatorFrom = {};
}

void TabBar::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    update();
    // What a screen reader follows is the current tab, as when the arrows change it.
    KitAccessibility::partFocused(this, _current);
}

void TabBar::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    update();
}

#include "moc_tab_bar.cpp"
