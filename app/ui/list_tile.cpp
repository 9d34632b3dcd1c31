#include "ui/list_tile.h"

#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

ListTile::ListTile(const QString &title, const QString &subtitle, QWidget *parent) : Control(parent)
{
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 8, 24, 8);
    _row->setSpacing(Spacing::lg);
    _texts = new QVBoxLayout;
    _texts->setSpacing(0);
    _texts->setContentsMargins(0, 0, 0, 0);
    _title = new TextLabel(title, TextRole::bodyLarge, ColorRole::onSurface);
    _title->setElided(true);
    _subtitle = new TextLabel(subtitle, TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    _subtitle->setElided(true);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    _texts->addStretch(1);
    _texts->addWidget(_title);
    _texts->addWidget(_subtitle);
    _texts->addStretch(1);
    _row->addLayout(_texts, 1);
    // Only once it is in the tile: shown without a parent, the line would open as a window
    // of its own for a moment (and take the window's activation with it).
    _subtitle->setVisible(!subtitle.isEmpty());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _updateMinimum();
    connect(&Theme::instance(), &Theme::metricsChanged, this, &ListTile::_updateMinimum);
}

void ListTile::setTitle(const QString &title)
{
    _title->setText(title);
}

QString ListTile::title() const
{
    return _title->fullText();
}

void ListTile::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    _updateMinimum();
}

QString ListTile::subtitle() const
{
    return _subtitle->fullText();
}

void ListTile::setSubtitleWrap(bool wrap)
{
    _subtitle->setElided(!wrap);
    _subtitle->setWordWrap(wrap);
    // A wrapped subtitle is as high as its lines at the width it gets: the row asks for it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap);
    _subtitle->setSizePolicy(policy);
    updateGeometry();
}

void ListTile::setLeading(QWidget *widget)
{
    delete _leading;
    _leading = widget;
    if (widget) {
        _row->insertWidget(0, widget, 0, Qt::AlignVCenter);
    }
}

void ListTile::setLeadingIcon(const QString &name)
{
    setLeading(name.isEmpty() ? nullptr : new Icon(name, 24, ColorRole::onSurfaceVariant));
}

void ListTile::setTrailing(QWidget *widget)
{
    delete _trailing;
    _trailing = widget;
    if (widget) {
        _row->addWidget(widget, 0, Qt::AlignVCenter);
    }
}

void ListTile::setSelected(bool selected)
{
    _selected = selected;
    update();
}

void ListTile::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void ListTile::setDense(bool dense)
{
    _dense = dense;
    _title->setTextRole(dense ? TextRole::bodyMedium : TextRole::bodyLarge);
    _subtitle->setTextRole(dense ? TextRole::bodySmall : TextRole::bodyMedium);
    _updateMinimum();
}

void ListTile::setContentPadding(int left, int right)
{
    const QMargins m = _row->contentsMargins();
    _row->setContentsMargins(left, m.top(), right, m.bottom());
}

void ListTile::_updateMinimum()
{
    const bool two = !_subtitle->fullText().isEmpty();
    setMinimumHeight(_dense ? (two ? 64 : 48) : (two ? 72 : 56));
    updateGeometry();
}

bool ListTile::hasHeightForWidth() const
{
    return _row->hasHeightForWidth();
}

int ListTile::heightForWidth(int width) const
{
    return std::max(minimumHeight(), _row->totalHeightForWidth(width));
}

QSize ListTile::sizeHint() const
{
    QSize s = _row->totalSizeHint();
    return {s.width(), std::max(s.height(), minimumHeight())};
}

void ListTile::mousePressEvent(QMouseEvent *event)
{
    if (!_clickable) {
        event->ignore();
        return;
    }
    Control::mousePressEvent(event);
}

void ListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_clickable) {
        event->ignore();
        return;
    }
    Control::mouseReleaseEvent(event);
}

void ListTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ColorScheme &c = colors();
    const QRectF box(rect());
    const bool ring = hasVisibleFocus();
    // The ring lies on the plain row: over the focus layer or the selection tint it would
    // stand out by less than 3 : 1, so the tint keeps clear of it and no layer goes under it.
    if (_selected) {
        p.fillRect(ring ? box.adjusted(8, 8, -8, -8) : box, c.secondaryContainer);
    }
    if (ring) {
        // 4 px in, off the border of a panel the tile may sit in.
        p.setRenderHint(QPainter::Antialiasing);
        Paint::focusRing(p, box.adjusted(4, 4, -4, -4), 4);
    } else if (_clickable) {
        p.fillRect(box, withOpacity(c.onSurface, stateOpacity()));
    }
}

#include "moc_list_tile.cpp"
