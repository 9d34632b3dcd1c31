/*
 * Shows a caller's widget in a panel that slides up over a dimmed window, and hands back the value
 * it was closed with. showPreviewSheet() builds the sheet, places it on the overlay host and calls
 * attach(), which keeps the entry and starts the enter slide. Button, outside press, Escape and
 * drag all end in close(), which stores the value and slides out; the end of that slide closes the
 * entry, and the waiting coroutine gets the value. The panel's position combines _progress, a
 * share of its height, with _dragOffset in pixels.
 */
#include "shared/preview_sheet.h"

#include "l10n/localization_scope.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/standard_labels.h"
#include "ui/clock_animation.h"
#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

// --- Close button ---

SheetCloseButton::SheetCloseButton(QWidget *parent) : Control(parent)
{
    setObjectName(QStringLiteral("sheetCloseButton"));
    setFixedSize(kSize, kSize);
    setToolTip(StandardLabels::closeButtonTooltip());
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { setToolTip(StandardLabels::closeButtonTooltip()); });
}

void SheetCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    // Half a pixel in on each side puts the 1 px border on whole pixels; drawn on the edge itself,
    // half of it would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath circle;
    circle.addEllipse(box);
    p.fillPath(circle, c.surfaceContainerHighest);
    Paint::stateLayer(p, circle, c.onSurface, stateOpacity());
    p.setPen(QPen(theme().color(ColorRole::divider), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    if (hasVisibleFocus()) {
        Paint::focusRing(p, box, kSize / 2.0);
    }
    const QColor icon =
        isEnabled() ? c.onSurfaceVariant : withOpacity(c.onSurface, StateLayer::disabledContent);
    Icon::paint(p,
                QRectF(box.center().x() - kIconPx / 2.0, box.center().y() - kIconPx / 2.0, kIconPx,
                       kIconPx),
                QStringLiteral("close"), icon);
}

// --- Panel ---

class PreviewSheetPanel : public ThemedWidget
{
    Q_OBJECT
public:
    // Runs while the sheet's constructor is still initialising members, with _slide and _clock not
    // set yet, so it may keep the sheet pointer but must not read those through it.
    PreviewSheetPanel(PreviewSheet *sheet, QWidget *child, const QList<QWidget *> &actions)
        : ThemedWidget(sheet), sheet(sheet), closeButton(new SheetCloseButton(this))
    {
        setObjectName(QStringLiteral("previewSheetPanel"));
        connect(closeButton, &SheetCloseButton::clicked, sheet, [sheet] { sheet->close(); });
        for (QWidget *action : actions) {
            if (action) {
                // setParent() hides a widget, hence the show() after it. The panel owns the action
                // from here on.
                action->setParent(this);
                action->show();
                this->actions.append(action);
            }
        }
        if (child) {
            child->setParent(this);
            child->show();
        }
        this->child = child;
    }

    void place()
    {
        const int w = width();
        closeButton->move(PreviewSheet::kCloseLeft,
                          (PreviewSheet::kHeaderHeight - SheetCloseButton::kSize) / 2);
        int x = w - PreviewSheet::kActionsRight;
        // Placed from the right, so the last action is outermost: at width 640 its right edge is
        // at 624, and the one before it ends where it starts. Deleted actions leave no gap.
        for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
            if (!*it) {
                continue;
            }
            const QSize hint = (*it)->sizeHint();
            x -= hint.width();
            (*it)->setGeometry(x, (PreviewSheet::kHeaderHeight - hint.height()) / 2, hint.width(),
                               hint.height());
        }
        if (child) {
            child->setGeometry(0, PreviewSheet::kHeaderHeight, w,
                               std::max(0, height() - PreviewSheet::kHeaderHeight));
        }
    }

    int actionCount() const
    {
        int n = 0;
        for (const QPointer<QWidget> &a : actions) {
            n += a ? 1 : 0;
        }
        return n;
    }

    PreviewSheet *sheet;
    SheetCloseButton *closeButton;
    QList<QPointer<QWidget>> actions;
    QPointer<QWidget> child;

protected:
    bool event(QEvent *event) override
    {
        // The panel has no QLayout, so a child's changed size hint arrives as this request;
        // without it the actions would keep their old places until the next resize.
        if (event->type() == QEvent::LayoutRequest) {
            place();
            return true;
        }
        return ThemedWidget::event(event);
    }

    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = PreviewSheet::kRadius;
        const QRectF area(rect());
        // Rounded top corners only: a rounded rect reaching past the bottom edge, clipped.
        QPainterPath shape;
        shape.addRoundedRect(area.adjusted(0, 0, 0, r), r, r);
        p.setClipRect(area);
        p.fillPath(shape, colors().surface);

        p.setPen(colors().onSurface);
        p.setFont(theme().font(PreviewSheet::kTitlePx, QFont::Black));
        Paint::elidedText(p, PreviewSheet::titleRect(width(), actionCount()),
                          Qt::AlignHCenter | Qt::AlignVCenter, sheet->title());
    }

    // Dragging the panel (where its content does not take the press) pulls it down.
    void mousePressEvent(QMouseEvent *event) override
    {
        // An ignored press travels on to the sheet, which finds it inside the panel and does not
        // close.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        _dragging = true;
        _lastY = event->globalPosition().y();
        _velocity = 0;
        _lastMs = sheet->clock()->elapsed();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_dragging) {
            return;
        }
        // Global, because the panel moves under the pointer: local positions would shift with each
        // _dragBy() and falsify the next difference.
        const double y = event->globalPosition().y();
        const double dy = y - _lastY;
        const qint64 now = sheet->clock()->elapsed();
        // At least 1 ms, so two moves in the same tick do not divide by zero. 12 px in 16 ms gives
        // 750 px/s, above kFlingSpeed; upward moves come out negative.
        const qint64 ms = std::max<qint64>(1, now - _lastMs);
        _lastMs = now;
        _velocity = dy / ms * 1000.0;
        _lastY = y;
        sheet->_dragBy(dy);
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!_dragging) {
            return;
        }
        _dragging = false;
        // A pause before letting go is no fling.
        const double velocity = sheet->clock()->elapsed() - _lastMs > 100 ? 0 : _velocity;
        sheet->_endDrag(velocity);
    }

private:
    bool _dragging = false;
    double _lastY = 0;
    double _velocity = 0;
    qint64 _lastMs = 0; // on the sheet's clock, at the last press or move
};

// --- Sheet ---

PreviewSheet::PreviewSheet(QWidget *child, const QString &title, const QList<QWidget *> &actions,
                           QWidget *parent)
    : ThemedWidget(parent), _title(title), _child(child),
      _panel(new PreviewSheetPanel(this, child, actions)),
      _slide(new ClockAnimation(nullptr, kEnterMs, Easing::easeOutCubic, this))
{
    setObjectName(QStringLiteral("previewSheet"));
    setFocusPolicy(Qt::ClickFocus);
    connect(_slide, &ClockAnimation::valueChanged, this, [this] {
        _progress = _from + (_to - _from) * _slide->value();
        _place();
        update();
    });
    connect(_slide, &ClockAnimation::finished, this, [this] {
        // The enter slide and the return after a short drag finish here too; _closing tells the
        // exit from them.
        if (_closing && _entry) {
            _entry->close(_value);
        }
    });
}

PreviewSheet *PreviewSheet::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<const PreviewSheet *>(w)) {
            return const_cast<PreviewSheet *>(sheet);
        }
    }
    return nullptr;
}

QRectF PreviewSheet::titleRect(double panelWidth, int actionCount)
{
    // At width 640 with two actions, the right side reserves 84 + 80 and the box runs from 84 to
    // 476. Each action moves the title's centre 20 px left.
    const double right = kTitleSide + double(kActionSlot) * actionCount;
    return {double(kTitleSide), 0, std::max(0.0, panelWidth - kTitleSide - right),
            double(kHeaderHeight)};
}

QRect PreviewSheet::panelRectFor(const QSize &window, int topInset)
{
    // A 1000 × 800 window with inset 50 gives gap 68 and a panel 640 wide and 732 high at x 180.
    const int gap = topGapFor(topInset);
    const int w = std::min(window.width(), kMaxWidth);
    return {(window.width() - w) / 2, gap, w, std::max(0, window.height() - gap)};
}

QRect PreviewSheet::panelRect() const
{
    return panelRectFor(size(), CollapsingMobileHeader::topInsetFor(this));
}

QList<QWidget *> PreviewSheet::actions() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &a : _panel->actions) {
        if (a) {
            list.append(a);
        }
    }
    return list;
}

QWidget *PreviewSheet::closeButton() const
{
    return _panel->closeButton;
}

QSize PreviewSheet::sizeHint() const
{
    // The sheet covers the whole overlay layer it is placed on.
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
}

void PreviewSheet::attach(OverlayEntry *entry)
{
    // Kept before the slide starts: the finished handler needs the entry to complete the sheet.
    _entry = entry;
    _slideTo(1.0, kEnterMs);
}

void PreviewSheet::close(const QVariant &value)
{
    if (_closing) {
        return;
    }
    // Set first, so drags stop acting and a later close() cannot replace the value.
    _closing = true;
    _value = value;
    _slideTo(0.0, kExitMs);
}

void PreviewSheet::setClock(KitClock *clock)
{
    // The drag's timing and the slide must run on the same clock, so both are switched together.
    _clock = clock ? clock : KitClock::system();
    _slide->setClock(_clock);
}

void PreviewSheet::_slideTo(double to, int ms)
{
    {
        // Stops where the panel stands, as if the slide had never run.
        const QSignalBlocker quiet(_slide);
        // With both ends equal, any slide value maps to the present progress. Signals are blocked
        // because close() has already set _closing: a finished signal from the jump would close
        // the entry before the exit slide ran.
        _from = _to = _progress;
        _slide->jumpTo(1);
    }
    _from = _progress;
    _to = to;
    _slide->setDuration(ms);
    _slide->start();
}

void PreviewSheet::_place()
{
    const QRect rest = panelRect();
    const double hidden = (1.0 - _progress) * rest.height();
    _panel->setGeometry(rest.translated(0, int(std::lround(hidden + _dragOffset))));
}

void PreviewSheet::_dragBy(double dy)
{
    if (_closing) {
        return;
    }
    // Never negative, so the panel cannot be pulled above its resting place.
    _dragOffset = std::max(0.0, _dragOffset + dy);
    _place();
}

void PreviewSheet::_endDrag(double velocity)
{
    if (_closing) {
        return;
    }
    const double height = std::max(1, panelRect().height());
    // Both outcomes turn the offset into progress, so the next slide starts where the panel
    // stands. With height 742, a drag of 400 passes the half (371) and leaves progress at 0.46,
    // which _place() again draws about 400 px down.
    if (velocity > kFlingSpeed || _dragOffset > height * kDragCloseShare) {
        // Continue from where the drag left the panel.
        _progress = std::max(0.0, _progress - _dragOffset / height);
        _dragOffset = 0;
        close();
        return;
    }
    // Back up into place.
    _progress = std::max(0.0, _progress - _dragOffset / height);
    _dragOffset = 0;
    _slideTo(1.0, kEnterMs);
}

void PreviewSheet::resizeEvent(QResizeEvent *)
{
    _place();
}

void PreviewSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The dimming follows _progress alone, so it holds still during a drag.
    p.fillRect(rect(), withOpacity(Qt::black, kScrimOpacity * _progress));
}

void PreviewSheet::mousePressEvent(QMouseEvent *event)
{
    // Press and release must both fall outside, so a drag that starts in the panel and ends on the
    // dimmed area does not close.
    _pressOutside = !_panel->geometry().contains(event->position().toPoint());
}

void PreviewSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (_pressOutside && !_panel->geometry().contains(event->position().toPoint())) {
        close();
    }
    _pressOutside = false;
}

void PreviewSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

QCoro::Task<QVariant> showPreviewSheet(QWidget *child, QWidget *context, const QString &title,
                                       const QList<QWidget *> &actions)
{
    // Ownership was already taken, so with no window to show them on, the widgets are deleted
    // here.
    if (!context) {
        delete child;
        qDeleteAll(actions);
        co_return QVariant();
    }
    // QCoro tasks start at once, so title and actions, which are references, are read before the
    // first suspension. They must not be used after the co_await below, when the caller's
    // temporaries may be gone.
    auto *sheet = new PreviewSheet(child, title, actions);
    // The sheet paints its own dimming and panel, so it lies on a clear layer of the
    // window's overlay host, covering it whole.
    OverlayEntry *entry = OverlayHost::of(context)->showPopup(sheet, QPoint(0, 0));
    sheet->attach(entry);
    co_return co_await entry->result();
}

#include "preview_sheet.moc"

#include "moc_preview_sheet.cpp"
