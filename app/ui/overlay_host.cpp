/*
 * Stacks modal layers over a window, queues snack bars at its bottom edge and steers the keyboard
 * focus between the two and the page. The show functions all go through _push, which records where
 * the focus came from, wraps the content in a layer, appends the entry and moves the focus inside.
 * Closing runs through _finish, which marks the shared state done, has the host drop the entry and
 * return the focus, and then schedules the waiting coroutines. The order of _entries is the
 * stacking order, and its last item decides where the focus may be. Resize and layout events reach
 * the host through event filters and end in relayout().
 */
#include "ui/overlay_host.h"

#include "base/lifetime.h"
#include "ui/paint.h"
#include "ui/snack_bar.h"
#include "ui/tooltip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

// The layer of one modal entry: covers the window, draws the scrim and the surface and
// places the content.
class OverlayLayer : public QWidget
{
public:
    OverlayLayer(OverlayEntry *entry, int maxWidth, QWidget *parent)
        : QWidget(parent), _entry(entry), _maxWidth(maxWidth)
    {
        // The layer must be able to hold the focus itself: takeFocus() and focusNextPrevChild()
        // fall back to it when the content has nothing Tab can reach.
        setFocusPolicy(Qt::StrongFocus);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void setPopupPosition(QPoint pos) { _popupPos = pos; }

    // The widgets Tab reaches inside this layer, in focus-chain order.
    QList<QWidget *> tabTargets() const
    {
        QList<QWidget *> out;
        // The focus chain is a ring through the whole window, so the walk ends when it comes back
        // to this layer and skips what lies outside. Widgets with a focus proxy are left out,
        // since focusing them would land on the proxy.
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (!isAncestorOf(w)) {
                continue;
            }
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(this) &&
                w->isEnabled()) {
                out.append(w);
            }
        }
        return out;
    }

    // Focus into the content: the widget that had it last, else the first one Tab reaches,
    // else the layer itself (which then takes the keys).
    void takeFocus(Qt::FocusReason reason)
    {
        // _lastFocus may have been deleted, moved out, hidden or disabled since it was remembered.
        // It may also be the layer itself, which isAncestorOf() rejects, so the first Tab target
        // is used then.
        QWidget *target = _lastFocus && isAncestorOf(_lastFocus) && _lastFocus->isVisibleTo(this) &&
                                  _lastFocus->isEnabled()
                              ? _lastFocus.data()
                              : nullptr;
        if (!target) {
            const QList<QWidget *> targets = tabTargets();
            target = targets.isEmpty() ? this : targets.first();
        }
        target->setFocus(reason);
    }

    void rememberFocus(QWidget *w) { _lastFocus = w; }

    QRect surfaceRect() const { return _surface; }

    // Computes _surface from the kind and the content's size hints and places the content by it.
    // Painting and the outside-press test both read _surface, so this has to run again whenever
    // the layer's size or the content's hints change.
    void relayout()
    {
        QWidget *content = _entry->content();
        if (!content) {
            return;
        }
        const int W = width();
        const int H = height();
        // Hints may be invalid (-1) for plain widgets; the minimum size counts too.
        auto heightFor = [content](int w) {
            const int hint = content->hasHeightForWidth() ? content->heightForWidth(w)
                                                          : content->sizeHint().height();
            return std::max(
                {hint, content->minimumSizeHint().height(), content->minimumHeight(), 1});
        };
        auto hintWidth = [content] {
            return std::max({content->sizeHint().width(), content->minimumSizeHint().width(),
                             content->minimumWidth(), 1});
        };
        switch (_entry->kind()) {
        case OverlayEntry::Kind::dialog: {
            // The inner min keeps the lower bound of the clamp from passing the upper one, which
            // std::clamp requires. With W = 1000 and _maxWidth = 560, a hint of 200 gives 280;
            // with W = 300, maxW is 252 and both bounds become 252.
            const int maxW = std::max(120, std::min(_maxWidth, W - 48));
            const int w = std::clamp(hintWidth(), std::min(280, maxW), maxW);
            const int h = std::min(heightFor(w), std::max(80, H - 48));
            _surface = QRect((W - w) / 2, (H - h) / 2, w, h);
            content->setGeometry(_surface);
            break;
        }
        case OverlayEntry::Kind::bottomSheet: {
            const int w = std::min(W, 640);
            // The handle strip is added to the content's height before the 90 % cap. With H = 700
            // and a content height of 200, h is 228, the surface starts at 472 and the content at
            // 500.
            const int h = std::min(heightFor(w) + kHandle, int(H * 0.9));
            _surface = QRect((W - w) / 2, H - h, w, h);
            content->setGeometry(_surface.adjusted(0, kHandle, 0, 0));
            break;
        }
        case OverlayEntry::Kind::fullHeightSheet: {
            const int w = std::min(W, _maxWidth);
            _surface = QRect((W - w) / 2, 12, w, H - 12);
            content->setGeometry(_surface);
            break;
        }
        case OverlayEntry::Kind::popup: {
            QSize s(hintWidth(), heightFor(hintWidth()));
            s = s.boundedTo(content->maximumSize()).boundedTo(size());
            // Shifts a popup back in when it would stick out on the right or at the bottom: with W
            // = 400 and a popup 200 wide, an x of 300 becomes 200. The size was bounded to the
            // layer above, so the shifted popup fits.
            int x = std::clamp(_popupPos.x(), 0, std::max(0, W - s.width()));
            int y = std::clamp(_popupPos.y(), 0, std::max(0, H - s.height()));
            _surface = QRect(x, y, s.width(), s.height());
            content->setGeometry(_surface);
            break;
        }
        }
        update();
    }

protected:
    static constexpr int kHandle = 28;

    void paintEvent(QPaintEvent *) override
    {
        // A popup's layer paints nothing, so the page stays visible around the content; it still
        // takes the presses that land outside.
        if (_entry->kind() == OverlayEntry::Kind::popup) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = Theme::instance().colors();
        p.fillRect(rect(), withOpacity(c.scrim, 0.32));
        const QRectF s = QRectF(_surface);
        QPainterPath shape;
        switch (_entry->kind()) {
        case OverlayEntry::Kind::dialog:
            Paint::shadow(p, s, Radius::xxl, 3);
            shape = Paint::roundedRect(s, Radius::xxl);
            break;
        default: {
            const double r =
                _entry->kind() == OverlayEntry::Kind::bottomSheet ? Radius::xxl : Radius::xl;
            // The rounded rectangle reaches r below the surface and is then cut back to it. That
            // removes the lower rounded corners and leaves the bottom edge square.
            shape.addRoundedRect(s.adjusted(0, 0, 0, r), r, r);
            shape = shape.intersected([&] {
                QPainterPath clip;
                clip.addRect(s);
                return clip;
            }());
            break;
        }
        }
        p.fillPath(shape, _entry->kind() == OverlayEntry::Kind::dialog ? c.surfaceContainerHigh
                                                                       : c.surfaceContainerLow);
        if (_entry->kind() == OverlayEntry::Kind::bottomSheet) {
            // A bar 32 px wide and 4 px high, from 16 to 20 px below the top edge, so it lies
            // within the kHandle strip that relayout() keeps free of content.
            p.fillPath(Paint::roundedRect(QRectF(s.center().x() - 16, s.top() + 16, 32, 4), 2),
                       withOpacity(c.onSurfaceVariant, 0.4));
        }
    }

    void resizeEvent(QResizeEvent *) override { relayout(); }

    // Tab and Backtab cycle inside the overlay: the page under the scrim is out of reach.
    bool focusNextPrevChild(bool next) override
    {
        const QList<QWidget *> targets = tabTargets();
        // Returning true even without a target tells Qt that the move is handled; otherwise it
        // would go on to look for the next widget outside the layer.
        if (targets.isEmpty()) {
            setFocus(Qt::TabFocusReason);
            return true;
        }
        QWidget *current = QApplication::focusWidget();
        int at = int(targets.indexOf(current));
        // The focused widget may be a child of a Tab target without being one itself, for example
        // when it takes focus by click only. The step then counts from the target that contains
        // it, the last such one in chain order.
        if (at < 0) {
            for (int i = 0; i < targets.size() && current; ++i) {
                if (targets[i]->isAncestorOf(current)) {
                    at = i;
                }
            }
        }
        const int n = int(targets.size());
        // Adding n before the modulo keeps the index from going negative. With n = 3, Backtab from
        // 0 gives (0 - 1 + 3) % 3 = 2 and Tab from 2 gives (2 + 1 + 3) % 3 = 0. When the focus is
        // on no target, Tab starts at the first and Backtab at the last.
        const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
        targets[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!_surface.contains(event->position().toPoint())) {
            _pressOutside = true;
            // Popups close on the press itself, like a menu.
            if (_entry->kind() == OverlayEntry::Kind::popup) {
                // Cleared before dismiss(), so that the release of the same click does not dismiss
                // a second time.
                _pressOutside = false;
                _entry->dismiss();
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool outside = !_surface.contains(event->position().toPoint());
        // A click counts as outside when both its press and its release are. A drag that starts in
        // the content, such as a text selection, and ends over the scrim leaves the entry open.
        if (_pressOutside && outside) {
            _pressOutside = false;
            _entry->dismiss();
        }
        _pressOutside = false;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            _entry->dismiss();
        }
        // Every key ends here: nothing the content leaves unhandled reaches the page.
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }

private:
    OverlayEntry *_entry;
    int _maxWidth;
    QRect _surface;
    QPoint _popupPos;
    bool _pressOutside = false;
    QPointer<QWidget> _lastFocus;
};

OverlayEntry::OverlayEntry(Kind kind, QWidget *content, OverlayHost *host)
    : QObject(host), _kind(kind), _content(content), _host(host), _state(std::make_shared<State>())
{
}

OverlayEntry::~OverlayEntry()
{
    // An entry destroyed without having been closed, for example along with its window, still
    // finishes here with an invalid answer, so its waiters are not left suspended.
    if (!_state->done) {
        _finish({});
    }
}

// The name and the ancestor chain are stored now because they cannot be asked for once the widget
// is deleted; _returnFocusOf() searches by them then. A null widget clears all three, which makes
// the entry give the focus to nothing on the page.
void OverlayEntry::setReturnFocus(QWidget *widget)
{
    _returnFocus = widget;
    _returnName = widget ? widget->objectName() : QString();
    _returnAncestors.clear();
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        _returnAncestors.append(w);
        if (w->isWindow()) {
            break;
        }
    }
}

// Walks up the parents to the nearest layer. OverlayLayer has no Q_OBJECT macro, so dynamic_cast
// finds it, and the entry comes from the property that _push() sets. Content nested in several
// layers gets the innermost entry.
OverlayEntry *OverlayEntry::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *layer = dynamic_cast<const OverlayLayer *>(w)) {
            Q_UNUSED(layer);
            const QVariant v = w->property("_overlayEntry");
            return qobject_cast<OverlayEntry *>(v.value<QObject *>());
        }
    }
    return nullptr;
}

QWidget *OverlayEntry::layer() const
{
    return _layer;
}

// The first answer stands: once the state is done, a second close() changes nothing. Unlike
// dismiss(), this does not look at _dismissible.
void OverlayEntry::close(const QVariant &answer)
{
    if (_state->done) {
        return;
    }
    _finish(answer);
}

void OverlayEntry::closeWith(QObject *owner)
{
    // With this entry as the context object, the connection ends when the entry is deleted first.
    // It calls close() and not dismiss(), so a non-dismissible entry goes too.
    connect(owner, &QObject::destroyed, this, [this] { close({}); });
}

bool OverlayEntry::dismiss()
{
    if (!_dismissible || _state->done) {
        return false;
    }
    _finish({});
    return true;
}

void OverlayEntry::_finish(const QVariant &answer)
{
    // Marked done before anything else: the focus changes in _remove() and the slots of closed()
    // can call close() or dismiss() again, and those calls must return early. The layer is still
    // needed by _remove(), so it is released after that. Both the layer and the entry go by
    // deleteLater(), since the call may come from a handler of the content itself.
    _state->done = true;
    _state->answer = answer;
    if (_host) {
        _host->_remove(this);
    }
    if (_layer) {
        _layer->hide();
        _layer->deleteLater();
    }
    // Waiters resume from the event loop, never inside the caller of close() (nor inside
    // the destructor of a window that takes its entries with it), and always: an entry
    // that goes with the application still resumes its waiters then.
    auto waiters = std::move(_state->waiters);
    _state->waiters.clear();
    for (auto handle : waiters) {
        resumeLater(handle);
    }
    emit closed(answer);
    deleteLater();
}

QCoro::Task<QVariant> OverlayEntry::result()
{
    // The awaiter keeps its own share of the state, so the answer outlives the entry. After
    // close(42), done is set, the handle is resumed from the event loop, and await_resume() reads
    // 42 even if the entry has been deleted by then.
    Awaiter awaiter{_state};
    co_return co_await awaiter;
}

OverlayHost *OverlayHost::of(QWidget *widget)
{
    // A widget inside a layer leads to the same top-level window, so a dialog opened from another
    // dialog's content joins the same stack. The new host is a child of the window and is
    // destroyed with it.
    QWidget *window = widget->window();
    if (auto *host = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) {
        return host;
    }
    return new OverlayHost(window);
}

OverlayHost::OverlayHost(QWidget *window) : ThemedWidget(window), _window(window)
{
    setObjectName(QStringLiteral("overlayHost"));
    window->installEventFilter(this);
    setGeometry(window->rect());
    hide();
    // This signal covers the whole application, so _keepFocusInside() has to sort out the widgets
    // of other windows itself.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { _keepFocusInside(now); });
}

OverlayHost::~OverlayHost()
{
    // The entries are children of the host and are destroyed after this body, when _entries is
    // already gone. With _host null, _finish() skips _remove() and does not touch the
    // half-destroyed host.
    for (OverlayEntry *entry : std::as_const(_entries)) {
        entry->_host = nullptr;
    }
}

void OverlayHost::setSnackBarBottomInset(int px)
{
    _snackInset = px;
    _placeSnack();
}

// The order matters: the return focus is read before the new layer takes the focus, and the entry
// is in _entries with its _layer set before the focus moves, because _keepFocusInside() looks up
// the top entry on that change.
OverlayEntry *OverlayHost::_push(OverlayEntry::Kind kind, QWidget *content, bool dismissible,
                                 int maxWidth, QPoint popupPos)
{
    auto *entry = new OverlayEntry(kind, content, this);
    entry->setDismissible(dismissible);
    // Focus goes back here when the entry closes.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || (focused != _window && !_window->isAncestorOf(focused))) {
        entry->setReturnFocus(nullptr);
    } else if (OverlayEntry *menu = OverlayEntry::of(focused);
               menu && menu->kind() == OverlayEntry::Kind::popup) {
        // Opened by a choice in a menu, which closes right after: back to what opened that.
        entry->setReturnFocus(menu->_returnFocus);
        // setReturnFocus() has just derived these from a pointer that may be null by now. Copying
        // the menu's own record keeps the name and ancestors of a widget that is already gone.
        entry->_returnName = menu->_returnName;
        entry->_returnAncestors = menu->_returnAncestors;
    } else {
        entry->setReturnFocus(focused);
    }
    Tooltip::hideText();
    auto *layer = new OverlayLayer(entry, maxWidth, this);
    layer->setProperty("_overlayEntry", QVariant::fromValue<QObject *>(entry));
    layer->setPopupPosition(popupPos);
    entry->_layer = layer;
    // The layer now owns the content and deletes it along with itself. Reparenting hides a widget,
    // hence the content->show() further down. The event filter lets the host see the content's
    // layout requests.
    content->setParent(layer);
    content->installEventFilter(this);
    _entries.append(entry);
    setGeometry(_window->rect());
    show();
    raise();
    // Snack bars are siblings of the host, not children, so raising the host puts it over the
    // current one until that is raised again.
    if (_snack) {
        _snack->raise();
    }
    layer->setGeometry(rect());
    layer->show();
    content->show();
    layer->relayout();
    // Popup content that accepts Tab focus gets it directly, so its own key handling works at once
    // and the focus does not start on one of its children.
    if (kind == OverlayEntry::Kind::popup && (content->focusPolicy() & Qt::TabFocus)) {
        content->setFocus(Qt::PopupFocusReason);
    } else {
        layer->takeFocus(Qt::PopupFocusReason);
    }
    return entry;
}

OverlayEntry *OverlayHost::showDialog(QWidget *content, bool dismissible, int maxWidth)
{
    return _push(OverlayEntry::Kind::dialog, content, dismissible, maxWidth, {});
}

OverlayEntry *OverlayHost::showBottomSheet(QWidget *content, bool dismissible)
{
    return _push(OverlayEntry::Kind::bottomSheet, content, dismissible, 640, {});
}

OverlayEntry *OverlayHost::showFullHeightSheet(QWidget *content, int maxWidth, bool dismissible)
{
    return _push(OverlayEntry::Kind::fullHeightSheet, content, dismissible, maxWidth, {});
}

OverlayEntry *OverlayHost::showPopup(QWidget *content, QPoint topLeft)
{
    // The maximum width of 0 is harmless here: relayout() sizes popups from the content's hints
    // and its maximum size.
    return _push(OverlayEntry::Kind::popup, content, true, 0, topLeft);
}

// Looks at the top entry alone, popups included. With a menu open over a dialog, a field of that
// dialog is covered, while behindScrim() says false for it as long as the menu does not fill the
// window.
bool OverlayHost::covers(const QWidget *widget)
{
    QWidget *window = widget->window();
    auto *host = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly);
    OverlayEntry *top = host ? host->topEntry() : nullptr;
    if (!top || !top->_layer) {
        return false;
    }
    return widget != top->_layer && !top->_layer->isAncestorOf(widget) &&
           !(host->_snack && (host->_snack == widget || host->_snack->isAncestorOf(widget)));
}

bool OverlayHost::behindScrim(const QWidget *widget)
{
    QWidget *window = widget->window();
    auto *host = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (!host || (host->_snack && (host->_snack == widget || host->_snack->isAncestorOf(widget)))) {
        return false;
    }
    // From the top down: the popups over the top dialog or sheet, then that one.
    for (auto it = host->_entries.crbegin(); it != host->_entries.crend(); ++it) {
        const QWidget *layer = (*it)->_layer;
        if (!layer) {
            continue;
        }
        // The last test is for the window and the host, which contain the layer and so do not lie
        // under it.
        if (widget == layer || layer->isAncestorOf(widget) || widget->isAncestorOf(layer)) {
            return false;
        }
        // A popup that covers the whole window (a sheet that draws its own dimming) leaves
        // nothing under it to see or press, as a scrim does.
        const QWidget *content = (*it)->_content;
        // The content's geometry is in layer coordinates. On an 800 x 600 layer, content at (0, 0)
        // of that full size counts as a scrim; a 200 x 300 menu does not, and the loop goes on to
        // the entry below it.
        if ((*it)->kind() != OverlayEntry::Kind::popup ||
            (content && content->isVisible() && content->geometry().contains(layer->rect()))) {
            return true;
        }
    }
    return false;
}

QList<OverlayEntry *> OverlayHost::entries() const
{
    return _entries;
}

OverlayEntry *OverlayHost::topEntry() const
{
    return _entries.isEmpty() ? nullptr : _entries.last();
}

void OverlayHost::closeAll(bool now)
{
    // Works on a copy, since each close() takes an entry out of _entries. The guarded pointers
    // cover a slot of closed() that destroys further entries.
    QList<QPointer<OverlayEntry>> open;
    for (auto it = _entries.crbegin(); it != _entries.crend(); ++it) {
        open.append(*it);
    }
    QList<QPointer<QWidget>> layers;
    for (const QPointer<OverlayEntry> &entry : std::as_const(open)) {
        if (entry) {
            layers.append(entry->_layer.data());
            entry->close({});
        }
    }
    if (now) {
        for (const QPointer<QWidget> &layer : std::as_const(layers)) {
            // _finish() has already scheduled these for deletion. Deleting them now drops that
            // pending event, and a layer that is gone already reads as null, which delete accepts.
            delete layer.data();
        }
    }
}

OverlayHost *OverlayHost::existing(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    return window ? window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void OverlayHost::_remove(OverlayEntry *entry)
{
    // Taken out first: the focus changes below end up in _keepFocusInside(), which would pull the
    // focus back into the closing entry if it still counted as the top one.
    _entries.removeAll(entry);
    if (entry->_content) {
        entry->_content->removeEventFilter(this);
    }
    auto *top =
        _entries.isEmpty() ? nullptr : static_cast<OverlayLayer *>(_entries.last()->_layer.data());
    if (entry->_layer) {
        // Hidden first, so that the focus it gives up does not land under the scrim.
        entry->_layer->hide();
    }
    _returnFocusOf(entry, top);
    if (_entries.isEmpty()) {
        hide();
    }
}

namespace {

// Moves the focus to a widget that is hidden or disabled for the moment (its page is
// reloading) once it can take it, unless the user has put the focus elsewhere meanwhile.
class PendingFocus : public QObject
{
public:
    // How long the focus may still jump back. After 10 s the wait is given up and the focus stays
    // where it is.
    static constexpr int kPatienceMs = 10000;

    PendingFocus(QWidget *target, QWidget *parked) : QObject(target), _parked(parked)
    {
        // The object is a child of the target, so a target that is deleted while waiting takes the
        // wait with it.
        target->installEventFilter(this);
        QTimer::singleShot(kPatienceMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::EnabledChange) {
            return false;
        }
        auto *target = static_cast<QWidget *>(watched);
        QWidget *now = QApplication::focusWidget();
        // No focus at all does not count as a choice of the user; a widget other than the parked
        // one does.
        if (now && now != _parked.data()) {
            deleteLater(); // the user went on elsewhere
            return false;
        }
        if (target->isVisible() && target->isEnabled()) {
            // After the page has finished showing (the event comes in the middle of that).
            QPointer<QWidget> to(target);
            QPointer<QWidget> parked = _parked;
            // Visibility and focus are checked again one turn of the event loop later, since both
            // may have changed by then.
            QTimer::singleShot(0, target, [to, parked] {
                QWidget *now = QApplication::focusWidget();
                if (to && to->isVisible() && to->isEnabled() && (!now || now == parked.data())) {
                    to->setFocus(Qt::PopupFocusReason);
                }
            });
            // Removed at once, because deleteLater() leaves the object alive for a while and
            // another Show event would queue a second move.
            target->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> _parked;
};

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

void OverlayHost::_returnFocusOf(OverlayEntry *entry, OverlayLayer *top)
{
    // Tries in turn the recorded widget, the entry that is now on top, and the nearest usable
    // ancestor. From that ancestor it either waits for a widget that still exists or looks for its
    // successor by name.
    QWidget *back = entry->_returnFocus;
    // Under another entry that stays open, the focus stays in that one.
    const auto reachable = [top](const QWidget *w) {
        return w && w->isVisible() && w->isEnabled() && (!top || top->isAncestorOf(w));
    };
    if (reachable(back)) {
        back->setFocus(Qt::PopupFocusReason);
        return;
    }
    if (top && (!back || !top->isAncestorOf(back))) {
        top->takeFocus(Qt::PopupFocusReason);
        return;
    }
    // The nearest ancestor of the return widget that is still there and shown.
    QWidget *near = nullptr;
    for (const QPointer<QWidget> &a : std::as_const(entry->_returnAncestors)) {
        // Passes over the host and whatever lies in it, and ancestors that have since moved to
        // another window.
        if (a && a != this && a->isVisible() && !isAncestorOf(a) &&
            (a == _window || _window->isAncestorOf(a))) {
            near = a;
            break;
        }
    }
    if (!near) {
        // Nowhere sensible to go: no focus at all rather than the start of the window.
        if (QWidget *now = QApplication::focusWidget(); now && _window->isAncestorOf(now)) {
            now->clearFocus();
        }
        return;
    }
    if (back) {
        // Hidden or disabled for now: wait nearby, and go back once it can take the focus.
        near->setFocus(Qt::PopupFocusReason);
        new PendingFocus(back, near);
        return;
    }
    // Built again: the widget of the same name there (when there is exactly one).
    QWidget *again = nullptr;
    if (!entry->_returnName.isEmpty()) {
        const QList<QWidget *> named = near->findChildren<QWidget *>(entry->_returnName);
        QList<QWidget *> shown;
        for (QWidget *w : named) {
            if (canTakeFocus(w)) {
                shown.append(w);
            }
        }
        // Two shown widgets of the same name cannot be told apart, so the ancestor gets the focus
        // then.
        if (shown.size() == 1) {
            again = shown.first();
        }
    }
    (again ? again : near)->setFocus(Qt::PopupFocusReason);
}

void OverlayHost::_keepFocusInside(QWidget *now)
{
    OverlayEntry *entry = topEntry();
    // A null widget means that nothing in the application has the focus, for example while another
    // program is active, and is left alone.
    if (!entry || !now || !entry->_layer) {
        return;
    }
    auto *layer = static_cast<OverlayLayer *>(entry->_layer.data());
    if (now == layer || layer->isAncestorOf(now)) {
        layer->rememberFocus(now);
        return;
    }
    // Only widgets of this window are kept out; other windows and the snack bar's action
    // keep their focus.
    if (now->window() != _window || (_snack && (_snack == now || _snack->isAncestorOf(now)))) {
        return;
    }
    // This sets off focusChanged again, now with a widget of the layer or the layer itself, so
    // that call ends in the branch that remembers it and does not loop.
    layer->takeFocus(Qt::PopupFocusReason);
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize) {
        // A resize may switch the window's content to another layout, which raises that
        // content over everything: the open entries stay on top once it is done.
        if (!_entries.isEmpty() || _snack) {
            QTimer::singleShot(0, this, [this] {
                if (!_entries.isEmpty()) {
                    raise();
                }
                if (_snack) {
                    _snack->raise();
                }
            });
        }
        setGeometry(_window->rect());
        for (OverlayEntry *entry : std::as_const(_entries)) {
            if (entry->_layer) {
                // The new size reaches relayout() through the layer's resizeEvent().
                entry->_layer->setGeometry(rect());
            }
        }
        _placeSnack();
    } else if (event->type() == QEvent::LayoutRequest) {
        for (OverlayEntry *entry : std::as_const(_entries)) {
            if (entry->_content == watched && entry->_layer) {
                // The layer has no layout of its own, so a content whose hints change gets its new
                // size here. The delay lets the content finish handling the request first, and
                // with the layer as context the call is dropped if the layer goes meanwhile.
                QTimer::singleShot(0, entry->_layer.data(), [layer = entry->_layer] {
                    if (layer) {
                        static_cast<OverlayLayer *>(layer.data())->relayout();
                    }
                });
            }
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void OverlayHost::showSnackBar(const QString &text, const QString &actionLabel,
                               std::function<void()> action, int durationMs)
{
    _snackQueue.push_back({text, actionLabel, std::move(action), durationMs});
    if (!_snack) {
        _nextSnack();
    }
}

void OverlayHost::_nextSnack()
{
    // Also keeps a bar shown in the meantime: if an action queues a new snack bar, that one
    // appears at once, and the call scheduled by hideCurrentSnackBar() finds _snack set and
    // returns.
    if (_snack || _snackQueue.empty()) {
        return;
    }
    QueuedSnack next = std::move(_snackQueue.front());
    _snackQueue.erase(_snackQueue.begin());
    // The window is the parent, so the bar stays visible when the host hides after its last entry.
    // The timer belongs to the bar and cannot fire for a later one.
    auto *bar = new SnackBar(next.text, next.actionLabel, _window);
    _snack = bar;
    auto *timer = new QTimer(bar);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &OverlayHost::hideCurrentSnackBar);
    timer->start(next.durationMs);
    connect(bar, &SnackBar::actionTriggered, this, [this, action = next.action] {
        hideCurrentSnackBar();
        if (action) {
            action();
        }
    });
    _placeSnack();
    bar->show();
    bar->raise();
}

void OverlayHost::keepSnackBarsAbove(QWidget *widget)
{
    // Drops widgets that were deleted. Hidden ones stay in the list and count again once they are
    // shown.
    _snackClearOf.removeAll(nullptr);
    if (widget && !_snackClearOf.contains(widget)) {
        _snackClearOf.append(widget);
    }
    _placeSnack();
}

void OverlayHost::_placeSnack()
{
    if (!_snack) {
        return;
    }
    const int W = _window->width();
    // At least 344 px and at most 600, but leaving 24 px of the window free. With W = 1000, a hint
    // of 200 gives 344 and one of 800 gives 600; with W = 320, the width is 296.
    const int w = std::min(std::max(_snack->sizeHint().width(), std::min(344, W - 24)),
                           std::min(600, W - 24));
    const int h = _snack->heightForWidth(w);
    int bottom = _window->height() - _snackInset;
    for (const QPointer<QWidget> &clear : std::as_const(_snackClearOf)) {
        if (clear && clear->isVisible() && clear->window() == _window) {
            // The highest of the listed widgets wins. In a window 800 high with an inset of 12,
            // bottom starts at 788; a field whose top is at 500 moves it to 492.
            bottom = std::min(bottom, clear->mapTo(_window, QPoint(0, 0)).y() - 8);
        }
    }
    // Never above the window's top.
    bottom = std::max(bottom, std::min(h + 12, _window->height()));
    _snack->setGeometry((W - w) / 2, bottom - h, w, h);
}

void OverlayHost::hideCurrentSnackBar()
{
    if (!_snack) {
        return;
    }
    SnackBar *bar = _snack;
    // Cleared before the bar is actually deleted, so that _nextSnack() and showSnackBar() see the
    // place as free.
    _snack = nullptr;
    bar->hide();
    bar->deleteLater();
    QTimer::singleShot(0, this, &OverlayHost::_nextSnack);
}

void OverlayHost::clearSnackBars()
{
    // Emptied first, and no _nextSnack() is scheduled here, since nothing is left to show.
    _snackQueue.clear();
    if (_snack) {
        SnackBar *bar = _snack;
        _snack = nullptr;
        bar->hide();
        bar->deleteLater();
    }
}

#include "moc_overlay_host.cpp"
