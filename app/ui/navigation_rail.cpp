/*
 * Builds a vertical bar whose buttons, dividers and other widgets stand in one column in the order
 * they are added. A button's key is its object name, by which button() finds it again; the rail
 * keeps no list of its own. Selection lives in each button: selecting one does not deselect
 * another, so the caller has to clear the old one.
 */
#include "ui/navigation_rail.h"

#include "ui/badge.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// 9 px high: the 1 px line with 4 px above and below. In a rail 72 px wide the line starts at x =
// 14 and is 72 - 28 = 44 px long, as wide as a button.
class RailDivider : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {1, 1 + 2 * 4}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(14, 4, width() - 28, 1), withOpacity(Qt::white, 0.24));
    }
};

} // namespace

NavigationRailButton::NavigationRailButton(const QString &icon, const QString &label,
                                           QWidget *parent)
    : Control(parent), _icon(icon)
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void NavigationRailButton::setSelected(bool selected)
{
    if (selected != _selected) {
        _selected = selected;
        update();
        // Sent after the new state is stored, so a screen reader that asks back gets it, and not
        // at all when nothing changed.
        KitAccessibility::selectionChanged(this);
    }
}

void NavigationRailButton::setBadgeCount(int count)
{
    // The badge is made at the first positive count and kept afterwards; a later 0 only empties
    // its text.
    if (!_badge) {
        if (count <= 0) {
            return;
        }
        _badge = Badge::attach(this, {2, 0});
    }
    // The rail shows the exact count; only narrow bars shorten it.
    _badge->setText(count > 0 ? QString::number(count) : QString());
}

void NavigationRailButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, kPadding, kWidth, kHeight);
    const QPainterPath path = Paint::roundedRect(box, 8);
    if (_selected) {
        p.fillPath(path, withOpacity(Qt::white, 0.16));
    }
    Paint::stateLayer(p, path, Qt::white, stateOpacity());
    if (hasVisibleFocus()) {
        // The theme's ring colour hardly shows on the rail's own background.
        Paint::focusRing(p, box, 8, Qt::white, QColor());
    }
    const QRectF icon(box.center().x() - kIconPx / 2.0, box.center().y() - kIconPx / 2.0, kIconPx,
                      kIconPx);
    Icon::paint(p, icon, _icon, _selected ? QColor(Qt::white) : withOpacity(Qt::white, 0.70));
}

NavigationRail::NavigationRail(int width, QWidget *parent)
    : ThemedWidget(parent), _layout(new QVBoxLayout(this))
{
    setFixedWidth(width);
    // Tells Qt not to clear the background first, so paintEvent() has to fill the whole rectangle,
    // with opaque colours.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void NavigationRail::setColors(const QColor &light, const QColor &dark)
{
    _light = light;
    _dark = dark;
    update();
}

NavigationRailButton *NavigationRail::addButton(const QString &key, const QString &icon,
                                                const QString &label)
{
    auto *button = new NavigationRailButton(icon, label, this);
    // Keys have to differ within a rail, or button() cannot tell their buttons apart.
    button->setObjectName(key);
    _layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

void NavigationRail::addDivider()
{
    _layout->addWidget(new RailDivider(this));
}

void NavigationRail::addStretch()
{
    _layout->addStretch(1);
}

void NavigationRail::addSpacing(int px)
{
    _layout->addSpacing(px);
}

void NavigationRail::addWidget(QWidget *widget)
{
    _layout->addWidget(widget, 0, Qt::AlignHCenter);
}

QList<NavigationRailButton *> NavigationRail::buttons() const
{
    // Looks at direct children only: a button nested inside a widget given to addWidget() is not
    // listed.
    return findChildren<NavigationRailButton *>(QString(), Qt::FindDirectChildrenOnly);
}

NavigationRailButton *NavigationRail::button(const QString &key) const
{
    return findChild<NavigationRailButton *>(key, Qt::FindDirectChildrenOnly);
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme().isDark() ? _dark : _light);
}

#include "moc_navigation_rail.cpp"
