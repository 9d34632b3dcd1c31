/*
 * Shows the exchange either as one wide board with an optional docked chat, or as a two-page pager
 * with a collapsing header and a mode pill lying over it. _layout picks the form from the window's
 * width and builds or deletes everything under _content, so pointers to the parts of the other
 * form are null. The mode and the search text live in BoardState: pill taps, page swipes and
 * typing are sent there, and its signals bring the pill, pager and header back in step. Each of
 * those followers first compares with what it already shows, which ends the round trip. The chat
 * screen is kept outside _content's lifetime, so it can survive a rebuild of the board beside it.
 */
#include "features/board/diruzada_screen.h"

#include "core/state/app_state.h"
#include "features/board/board_state.h"
#include "features/board/board_view.h"
#include "features/board/sponsored_banner.h"
#include "features/chat/chat_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/url_launcher.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/clock_animation.h"
#include "ui/focus_keeper.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"
#include "ui/slider.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// kPillTop is counted from the header's top inset and kPillRight from the right edge of _content,
// not from the window; see _placeNarrowOverlays.
constexpr int kMargin = 16;
constexpr int kPillTop = 66;
constexpr int kPillRight = 20;
constexpr int kPillHeight = 42;

QString modeLabel(BoardMode mode)
{
    const AppLocalizations &t = AppLocalizations::current();
    return mode == BoardMode::loads ? t.loads() : t.vehicles();
}

} // namespace

// --- MobileModePill ---

MobileModePill::MobileModePill(BoardMode mode, QWidget *parent) : Control(parent), _mode(mode)
{
    setObjectName(mode == BoardMode::loads ? QStringLiteral("mobileModeLoads")
                                           : QStringLiteral("mobileModeVehicles"));
}

// The checked state is not stored here but read from the parent bar, so the two pills cannot
// disagree. A pill whose parent is not a MobileModeBar is unchecked.
bool MobileModePill::isChecked() const
{
    const auto *bar = qobject_cast<const MobileModeBar *>(parentWidget());
    return bar && bar->mode() == _mode;
}

// Draws nothing but the focus ring. The icon, label and highlight of the item are painted by the
// bar underneath.
void MobileModePill::paintEvent(QPaintEvent *)
{
    if (!hasVisibleFocus()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring lies outside its shape: the shape leaves it room within the pill. The
    // highlight slides under either item, and the ring keeps clear of its tint as of the
    // pill's.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const auto *bar = qobject_cast<const MobileModeBar *>(parentWidget());
    const QColor ring =
        bar ? Paint::focusRingColorOn(bar->highlightColor()) : Paint::focusRingColor();
    Paint::focusRing(p, r, r.height() / 2, ring, QColor());
}

// --- MobileModeBar ---

MobileModeBar::MobileModeBar(QWidget *parent)
    : ThemedWidget(parent),
      _highlight(new ClockAnimation(nullptr, kHighlightMs, Easing::easeOutCubic, this))
{
    setObjectName(QStringLiteral("mobileModeBar"));
    setCursor(Qt::PointingHandCursor);
    // The animation only asks for a repaint; highlightRect works out the band from its value when
    // painting.
    connect(_highlight, &ClockAnimation::valueChanged, this, [this] { update(); });
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        auto *pill = new MobileModePill(mode, this);
        connect(pill, &Control::clicked, this, [this, mode] { emit modeChosen(mode); });
        _pills[mode == BoardMode::loads ? 0 : 1] = pill;
    }
    _placePills();
    // The items are as wide as their labels: another language or text size moves them.
    const auto relabel = [this] {
        _placePills();
        update();
    };
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this, relabel);
    connect(&Theme::instance(), &Theme::metricsChanged, this, relabel);
}

void MobileModeBar::changeEvent(QEvent *event)
{
    ThemedWidget::changeEvent(event);
    // The theme's fonts take what they do not set from the application's.
    if (event->type() == QEvent::FontChange) {
        _placePills();
    }
}

MobileModePill *MobileModeBar::pill(BoardMode mode) const
{
    return _pills[mode == BoardMode::loads ? 0 : 1];
}

// Sets the accessible names together with the geometry, so a language change refreshes both. The
// pills must lie exactly on itemRect, because the bar paints and hit-tests by the same rectangles.
void MobileModeBar::_placePills()
{
    setAccessibleName(AppLocalizations::current().loadsOrVehicles());
    for (MobileModePill *pill : _pills) {
        pill->setGeometry(itemRect(pill->mode()));
        pill->setAccessibleName(modeLabel(pill->mode()));
    }
}

void MobileModeBar::resizeEvent(QResizeEvent *)
{
    _placePills();
}

// Does not emit modeChosen, so BoardState's change signal can call it without sending the choice
// round again.
void MobileModeBar::setMode(BoardMode mode)
{
    if (mode == _mode) {
        return;
    }
    // Read before _mode changes, since highlightRect aims at the current mode. If the band is
    // still sliding this is the place it has reached, so a quick second change starts from there
    // instead of jumping.
    _highlightFrom = highlightRect();
    _mode = mode;
    _highlight->jumpTo(1);
    // A hidden bar skips the slide, and highlightRect then gives the target at once.
    if (isVisible()) {
        _highlight->start();
    }
    update();
    // Both pills are told, after _mode is set: one lost the selection and the other gained it, and
    // isChecked already answers for the new mode.
    for (MobileModePill *pill : _pills) {
        KitAccessibility::selectionChanged(pill);
    }
}

bool MobileModeBar::isAnimating() const
{
    return _highlight->isRunning();
}

// Slides the left edge and the width together, because the items differ in width. With items 100
// and 120 wide, going from loads to vehicles the band runs from left 4, width 100 to left 104,
// width 120; at value 0.5 it is at left 54, width 110.
QRectF MobileModeBar::highlightRect() const
{
    const QRectF target = itemRect(_mode);
    if (!isAnimating() || _highlightFrom.isNull()) {
        return target;
    }
    const double t = _highlight->value();
    return QRectF(_highlightFrom.left() + (target.left() - _highlightFrom.left()) * t, target.top(),
                  _highlightFrom.width() + (target.width() - _highlightFrom.width()) * t,
                  target.height());
}

QColor MobileModeBar::highlightColor() const
{
    // The primary colour at 14 % over the pill, as one colour.
    const ColorScheme &c = colors();
    return lerpColor(c.surfaceContainerHigh, c.primary, 0.14);
}

// Left padding 12, icon 18, gap 6, label, right padding 12: a 50-pixel label gives 98. The label
// is measured in bold even when it is drawn in medium weight, so choosing an item never shifts the
// other. paintEvent uses the same offsets and must change with them.
int MobileModeBar::_itemWidth(BoardMode mode) const
{
    const QFontMetrics fm(theme().font(13, QFont::Bold));
    return 12 + 18 + 6 + fm.horizontalAdvance(modeLabel(mode)) + 12;
}

// The items stand side by side inside a border of 4 pixels. In a bar 42 high each item is 34 high,
// and the second starts where the first ends.
QRect MobileModeBar::itemRect(BoardMode mode) const
{
    const int first = _itemWidth(BoardMode::loads);
    return mode == BoardMode::loads
               ? QRect(4, 4, first, height() - 8)
               : QRect(4 + first, 4, _itemWidth(BoardMode::vehicles), height() - 8);
}

QSize MobileModeBar::sizeHint() const
{
    // The 8 is the 4-pixel border on both sides that itemRect leaves.
    return {8 + _itemWidth(BoardMode::loads) + _itemWidth(BoardMode::vehicles), kPillHeight};
}

void MobileModeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    // Half a pixel in on each side, so the one-pixel outline falls on whole pixels and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.surfaceContainerHigh);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF band = highlightRect();
    p.setPen(Qt::NoPen);
    p.setBrush(highlightColor());
    p.drawRoundedRect(band, band.height() / 2.0, band.height() / 2.0);
    // The labels' tint follows the band: each item is as primary as the band covers it.
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        const QRect r = itemRect(mode);
        const bool selected = mode == _mode;
        // The overlap of band and item divided by the item's width. With the band at 54 to 164
        // halfway through a slide, the loads item (4 to 103) gets 49/100 and the vehicles item
        // (104 to 223) gets 60/120. A band that does not reach the item gives a negative overlap,
        // which the clamp turns into 0.
        const double cover = std::clamp(
            (std::min(band.right(), double(r.right())) - std::max(band.left(), double(r.left()))) /
                std::max(1, r.width()),
            0.0, 1.0);
        const QColor fg = lerpColor(c.onSurfaceVariant, c.primary, cover);
        Icon::paint(p, QRectF(r.x() + 12, r.center().y() - 9, 18, 18),
                    mode == BoardMode::loads ? QStringLiteral("check_circle")
                                             : QStringLiteral("local_shipping"),
                    fg);
        p.setFont(theme().font(13, selected ? QFont::Bold : QFont::Medium));
        p.setPen(fg);
        p.drawText(r.adjusted(12 + 18 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   modeLabel(mode));
    }
}

// Takes the releases that reach the bar itself. One in the border, outside both items, chooses
// nothing; one on the current item still emits modeChosen.
void MobileModeBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        if (itemRect(mode).contains(event->position().toPoint())) {
            emit modeChosen(mode);
            return;
        }
    }
}

// --- BoardPager ---

BoardPager::BoardPager(QWidget *parent)
    : QWidget(parent), _animation(new ClockAnimation(nullptr, 0, Easing::easeOutCubic, this))
{
    setObjectName(QStringLiteral("boardPager"));
    // The press lands on a card or the list inside a page, which then gets the moves; the
    // pager sees them on their way.
    qApp->installEventFilter(this);
    // _position is the page number as a fraction: 0 shows the first page, 1 the second, and values
    // between show parts of both.
    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        _position = _from + (_to - _from) * _animation->value();
        _place();
    });
}

// Takes both pages as children. Qt hides a widget when its parent changes, so _place at the end is
// also what shows the page in view.
void BoardPager::setPages(QWidget *first, QWidget *second)
{
    _pages[0] = first;
    _pages[1] = second;
    first->setParent(this);
    second->setParent(this);
    _place();
}

bool BoardPager::isAnimating() const
{
    return _animation->isRunning();
}

void BoardPager::_stopAnimation()
{
    // Both ends are set to the present position before the jump. Any value the animation then
    // reports works out to that same position, so the pages stop where they are instead of leaping
    // to the old target.
    _from = _to = _position;
    _animation->jumpTo(1);
}

// Makes `page` current at once, before the slide ends, and signals only a real change. Calling it
// with the current page is valid: the pages slide back into place without a signal, which is how a
// drag that was too short ends. A duration of zero or less places them directly.
void BoardPager::animateTo(int page, int ms)
{
    const bool changed = page != _page;
    _page = page;
    _stopAnimation();
    if (ms <= 0) {
        _position = page;
        _place();
    } else {
        _animation->setDuration(ms);
        _from = _position;
        _to = double(page);
        _animation->start();
    }
    // Last, because the receiver sets the board's mode, whose change signal asks for page(); by
    // then it already matches and no second slide starts.
    if (changed) {
        emit pageChanged(page);
    }
}

// Page i lies at (i - _position) widths. In a pager 400 wide at position 0.25, the first page is
// at -100 and the second at 300, both visible. At rest the other page is exactly one width away
// and gets hidden.
void BoardPager::_place()
{
    const int w = width();
    for (int i = 0; i < 2; ++i) {
        if (_pages[i]) {
            const int x = int(std::lround((i - _position) * w));
            _pages[i]->setGeometry(x, 0, w, height());
            _pages[i]->setVisible(x > -w && x < w);
        }
    }
}

void BoardPager::resizeEvent(QResizeEvent *)
{
    _place();
}

void BoardPager::wheelEvent(QWheelEvent *event)
{
    // A horizontal swipe on a touchpad turns the page.
    const QPoint delta = event->angleDelta();
    // angleDelta counts eighths of a degree, and a usual wheel notch is 120, so half a notch is
    // enough. Weaker or mostly vertical movement is ignored here and passes on to the parent.
    if (std::abs(delta.x()) > std::abs(delta.y()) && std::abs(delta.x()) >= 60) {
        animateTo(delta.x() < 0 ? 1 : 0, DiruzadaScreen::kPagerAnimationMs);
        event->accept();
        return;
    }
    event->ignore();
}

// Installed on the application, so it runs for events of every object in it. The type test comes
// first to keep that cheap, and what is left is narrowed to the pager and the widgets inside it.
bool BoardPager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    auto *target = qobject_cast<QWidget *>(watched);
    // _cancelling lets through the release that _dragEvent itself sends. Taken as a real one, it
    // would end the drag that is just starting.
    if (_cancelling || !target || !(target == this || isAncestorOf(target))) {
        return false;
    }
    return _dragEvent(target, static_cast<QMouseEvent *>(event));
}

// Follows one left-button gesture. A press only starts tracking and still reaches its widget;
// moves are swallowed once they count as a drag, and so is the release that ends it. Returning
// false leaves the event to the page, so plain taps and vertical scrolling work as if the pager
// were not there.
bool BoardPager::_dragEvent(QWidget *target, QMouseEvent *event)
{
    const QPointF at = event->globalPosition();
    if (event->type() == QEvent::MouseButtonPress) {
        _tracking = false;
        _dragging = false;
        if (event->button() != Qt::LeftButton) {
            return false;
        }
        // Text fields select with a drag and sliders move with one.
        for (QWidget *w = target; w && w != this; w = w->parentWidget()) {
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSlider *>(w) ||
                qobject_cast<QTextEdit *>(w) || qobject_cast<Slider *>(w)) {
                return false;
            }
        }
        _tracking = true;
        _pressAt = at;
        return false;
    }
    if (!_tracking) {
        return false;
    }
    // At least 1, because the drag distance is divided by it below.
    const double w = std::max(1, width());
    const QPointF delta = at - _pressAt;
    if (event->type() == QEvent::MouseMove) {
        // The button was let go without its release being seen here, so the gesture is over.
        if (!(event->buttons() & Qt::LeftButton)) {
            _tracking = false;
            return false;
        }
        if (!_dragging) {
            // A drag needs the start distance sideways and at least 1.5 times as much sideways as
            // vertical movement. With a start distance of 10, a move of 12 across and 6 down
            // starts one (9 is below 12). A move of 12 across and 9 down does not (13.5 is above
            // 12), but it stays tracked because 9 is still under 10.
            if (std::abs(delta.x()) < QApplication::startDragDistance() ||
                std::abs(delta.x()) < 1.5 * std::abs(delta.y())) {
                // Mostly vertical: the list's to scroll; the pager stops following.
                if (std::abs(delta.y()) >= QApplication::startDragDistance()) {
                    _tracking = false;
                }
                return false;
            }
            _dragging = true;
            _stopAnimation();
            // Read after the slide was stopped, so pages caught in motion are dragged from where
            // they stand. This may be a fraction, not a whole page.
            _dragFrom = _position;
            _lastMoveMs = event->timestamp();
            _lastMoveX = at.x();
            _velocity = 0;
            // What was pressed lets go without acting: a card under the drag is not tapped.
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                               Qt::LeftButton, Qt::NoButton, event->modifiers());
            // The release sent here passes through the application's filter again before sendEvent
            // returns, so the flag must be up around exactly this call. Its position far off the
            // target keeps it from landing on the pressed widget.
            _cancelling = true;
            QCoreApplication::sendEvent(target, &cancel);
            _cancelling = false;
        }
        const qint64 dt = qint64(event->timestamp()) - _lastMoveMs;
        // Moves with the same timestamp are left out to avoid dividing by zero. The velocity is
        // that of the latest step alone, in pixels per millisecond, positive to the right.
        if (dt > 0) {
            _velocity = (at.x() - _lastMoveX) / double(dt);
            _lastMoveMs = qint64(event->timestamp());
            _lastMoveX = at.x();
        }
        // Dragging left raises the position: from page 0 in a pager 400 wide, 100 pixels left
        // gives 0.25. The clamp stops the pages at both ends.
        _position = std::clamp(_dragFrom - delta.x() / w, 0.0, 1.0);
        _place();
        return true;
    }
    // Release.
    _tracking = false;
    if (!_dragging) {
        return false;
    }
    _dragging = false;
    // Without enough distance or speed the pager returns to the page nearest to where the drag
    // began.
    int page = int(std::lround(_dragFrom));
    const double moved = _dragFrom - _position; // positive: towards the first page
    constexpr double kFlick = 0.5;              // pixels per millisecond
    // Either the distance or a flick turns the page. A last step of 12 pixels left in 20 ms is
    // -0.6, beyond the limit of 0.5, so even a short drag goes to the second page. This side is
    // tested first: a long enough drag to the left wins over a final flick to the right.
    if (moved <= -kTurnShare || _velocity < -kFlick) {
        page = 1;
    } else if (moved >= kTurnShare || _velocity > kFlick) {
        page = 0;
    }
    animateTo(page, DiruzadaScreen::kPagerAnimationMs);
    return true;
}

// --- DiruzadaScreen ---

DiruzadaScreen::DiruzadaScreen(AppState &state, int shellRequest, std::function<void()> onOpenChats,
                               std::function<void()> onCreatePost, UrlLauncher *launcher,
                               QWidget *parent)
    : ThemedWidget(parent), _state(state), _onOpenChats(std::move(onOpenChats)),
      _onCreatePost(std::move(onCreatePost))
{
    Q_UNUSED(shellRequest);
    setObjectName(QStringLiteral("diruzadaScreen"));
    // Given no launcher, the screen makes and owns one; a launcher passed in stays the caller's.
    if (!launcher) {
        _ownedLauncher = std::make_unique<DesktopUrlLauncher>();
        launcher = _ownedLauncher.get();
    }
    _board = new BoardState(state, *launcher, this);
    // openChat is a plain callback, not a Qt connection, so nothing cuts it off when the screen
    // goes; the QPointer turns null instead.
    QPointer<DiruzadaScreen> self(this);
    _board->openChat = [self] {
        if (self) {
            self->openChatPanel();
        }
    };
    connect(_board, &BoardState::modeChanged, this, [this] {
        // The wide board is built for one mode. Built anew after this turn: the change may
        // come from inside the board that goes (its filter panel applying a saved filter).
        if (_wide && !_rebuildQueued) {
            _rebuildQueued = true;
            QTimer::singleShot(0, this, [this] {
                _rebuildQueued = false;
                // Checked again when the turn comes: the layout may have become narrow or been
                // rebuilt meanwhile, or the mode may have gone back. _rebuildQueued folds several
                // changes in one turn into a single rebuild.
                if (_wide && _wideBoard && _wideBoard->mode() != _board->mode()) {
                    _layout(true);
                }
            });
        }
        if (_modeBar) {
            _modeBar->setMode(_board->mode());
        }
        if (_pager) {
            const int page = _board->mode() == BoardMode::loads ? 0 : 1;
            // A swipe has already set the pager's page before the mode follows, so this slides
            // only for changes that came from elsewhere, such as a saved filter.
            if (_pager->page() != page) {
                _pager->animateTo(page, kPagerAnimationMs);
            }
        }
        _syncMobileHeader();
    });
    connect(_board, &BoardState::valuesChanged, this, [this] {
        // When an edit typed into this field comes back, the text already matches and is not
        // written again; only a search changed elsewhere is.
        if (_mobileSearch && _mobileSearch->text() != _board->values().search) {
            _mobileSearch->setText(_board->values().search);
        }
    });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &DiruzadaScreen::_retranslate);
    // The pill is as wide as its labels, which grow with the text size; it keeps its place
    // at the right edge.
    connect(&Theme::instance(), &Theme::metricsChanged, this, [this] {
        if (!_wide) {
            _placeNarrowOverlays();
        }
    });
}

DiruzadaScreen::~DiruzadaScreen()
{
    // The board views hold a reference to the BoardState, so they go first, while it and this
    // class's members still exist. Qt's own cleanup of children would come only after the members
    // are gone.
    delete _content;
    _content = nullptr;
}

BoardMode DiruzadaScreen::mode() const
{
    return _board->mode();
}

// One board in the wide layout, two in the narrow one, and an empty list before the first layout.
QList<BoardView *> DiruzadaScreen::boards() const
{
    return _content ? _content->findChildren<BoardView *>() : QList<BoardView *>();
}

// -1 stands for no pager: the wide layout, or no layout yet.
int DiruzadaScreen::currentPage() const
{
    return _pager ? _pager->page() : -1;
}

bool DiruzadaScreen::chatPanelShown() const
{
    // Asks relative to this screen, so an open panel counts as shown even while the screen itself
    // is hidden.
    return _chatPanel && _chatPanel->isVisibleTo(this);
}

// The constructor builds no content; the first show or resize does it through _layout.
void DiruzadaScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    _layout();
}

void DiruzadaScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _layout();
}

void DiruzadaScreen::changeEvent(QEvent *event)
{
    ThemedWidget::changeEvent(event);
    // The application's font changes after the text size: the pill's labels measure anew.
    if (event->type() == QEvent::FontChange && !_wide) {
        _placeNarrowOverlays();
    }
}

void DiruzadaScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme().data().scaffoldBackground);
}

// Rebuilds when forced, the first time, or when the window crosses kWideMinWidth; otherwise it
// only places what exists. The window's width decides, not the screen's own. The order matters:
// the focus is remembered and the banner and chat screen are taken out before _content is deleted,
// and the focus returns only after the new content is shown and placed.
void DiruzadaScreen::_layout(bool force)
{
    const int ww = window() ? window()->width() : width();
    const bool wide = ww >= kWideMinWidth;
    const bool rebuild = force || !_built || wide != _wide;
    // The keyboard stays on its control in the new layout (the search, the docked chat's
    // composer); where that control has no place there, it goes to the board's search.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool held = focused && isAncestorOf(focused);
    const bool inChat = held && _chatScreen && _chatScreen->isAncestorOf(focused);
    FocusKeeper keeper;
    if (held) {
        keeper.remember();
    }
    if (rebuild) {
        // A wide board built again for another mode or language is the same banner view to
        // the user: the banner moves over and records nothing new.
        SponsoredBanner *keptBanner =
            _built && wide == _wide && _wideBoard ? _wideBoard->takeBanner() : nullptr;
        _built = true;
        _wide = wide;
        // Moved out of _content so that deleting it spares the chat screen. _syncChatPanel puts it
        // into the new panel, or drops it if that panel does not show.
        if (_chatScreen) {
            // The side panel's chat screen outlives a rebuild of the board beside it.
            _chatScreen->hide();
            _chatScreen->setParent(this);
        }
        delete _content;
        _content = nullptr;
        // All of these pointed into the deleted content. Each builder fills in only those of its
        // own layout, and the other methods test for null to tell which one is up.
        _chatPanel = nullptr;
        _wideBoard = nullptr;
        _pager = nullptr;
        _mobileHeader = nullptr;
        _mobileSearch = nullptr;
        _createPost = nullptr;
        _modeBar = nullptr;
        if (wide) {
            _buildWide(keptBanner);
        } else {
            _buildNarrow();
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        _content->show();
    }
    const int contentWidth = std::min(width(), kMaxContentWidth);
    _content->setGeometry((width() - contentWidth) / 2, 0, contentWidth, height());
    if (_wide) {
        _syncChatPanel();
    } else {
        _dropChatScreen();
        _placeNarrowOverlays();
    }
    // Also reached without a rebuild, when the window gets too narrow for the docked chat but
    // stays wide enough for the wide board.
    if (held && inChat && !(focused && focused->isVisible())) {
        // The docked chat has no place in this layout.
        _focusSearch();
    } else if (held && rebuild) {
        QPointer<DiruzadaScreen> self(this);
        keeper.restore([self] {
            if (self) {
                self->_focusSearch();
            }
        });
    }
}

// In the narrow layout the target depends on the search text: with none, the focus goes to the
// first visible button of the search action; otherwise the search opens if needed and its field
// takes the focus.
void DiruzadaScreen::_focusSearch()
{
    if (_wideBoard) {
        if (auto *search = _wideBoard->findChild<TextField *>(QStringLiteral("boardSearch"))) {
            // Not Tab's reason: that would select the text, and the next key would replace it.
            search->editor()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!_mobileSearch) {
        return;
    }
    if (_board->values().search.isEmpty()) {
        // An empty search the user did not open stays closed: the keyboard waits on the
        // button that opens it.
        for (auto *button :
             _mobileSearch->findChildren<IconButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->isVisibleTo(_mobileSearch)) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        return;
    }
    if (!_mobileSearchOpen) {
        _mobileSearchOpen = true;
        _syncMobileHeader();
    }
    _mobileSearch->field()->setFocus(Qt::OtherFocusReason);
}

void DiruzadaScreen::_buildWide(SponsoredBanner *keptBanner)
{
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("diruzadaWide"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    auto *title = new TextLabel(AppLocalizations::current().diruzada(), TextRole::headlineSmall);
    title->setObjectName(QStringLiteral("diruzadaTitle"));
    title->setWeight(QFont::Black);
    top->addWidget(title, 1);
    auto *chats = new Button(AppLocalizations::current().chats(), Button::Kind::outlined);
    chats->setObjectName(QStringLiteral("chatsButton"));
    chats->setIcon(QStringLiteral("chat"));
    connect(chats, &Control::clicked, this, &DiruzadaScreen::openChatPanel);
    top->addWidget(chats);
    column->addLayout(top);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // Without a top padding the view takes its wide form. keptBanner is null when there is no
    // earlier wide board to take one from.
    _wideBoard = new BoardView(*_board, _board->mode(), std::nullopt, keptBanner);
    row->addWidget(_wideBoard, 1);
    // The box of the side panel; the chat screen comes into it while the panel shows.
    _chatPanel = new QWidget;
    _chatPanel->setObjectName(QStringLiteral("chatPanel"));
    auto *panel = new QVBoxLayout(_chatPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    _chatPanel->setFixedWidth(kChatPanelWidth);
    row->addWidget(_chatPanel);
    // The board and the panel were made without a parent; joining the row to the column is what
    // puts them under _content.
    column->addLayout(row, 1);
}

void DiruzadaScreen::_buildNarrow()
{
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("diruzadaNarrow"));
    const int topPadding = CollapsingMobileHeader::scrollContentTopPaddingFor(this) + 22;
    _pager = new BoardPager(_content);
    // The pager is laid out and the header and the pill lie over it: Tab reaches them first,
    // in the order they show from the top.
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(kMargin, 0, kMargin, 0);
    column->addWidget(_pager);
    auto *loads = new BoardView(*_board, BoardMode::loads, topPadding);
    auto *vehicles = new BoardView(*_board, BoardMode::vehicles, topPadding);
    _pager->setPages(loads, vehicles);
    // Placed before pageChanged is connected, so opening on the vehicles page is not reported back
    // as a change of mode.
    _pager->animateTo(_board->mode() == BoardMode::loads ? 0 : 1, 0);
    for (BoardView *board : {loads, vehicles}) {
        connect(board, &BoardView::scrolled, this, &DiruzadaScreen::syncCompactTitle);
    }
    // A swipe enters here: the pages learn which of them is seen, then the board takes the mode.
    // Both captured views are children of the pager that sends the signal, so they go with it.
    connect(_pager, &BoardPager::pageChanged, this, [this, loads, vehicles](int page) {
        loads->setPageShown(page == 0);
        vehicles->setPageShown(page == 1);
        _board->setMode(page == 0 ? BoardMode::loads : BoardMode::vehicles);
    });

    _mobileHeader = new CollapsingMobileHeader(QString(), _content);
    _mobileHeader->setObjectName(QStringLiteral("diruzadaHeader"));
    _mobileSearch = new ExpandingSearchAction;
    _mobileSearch->setObjectName(QStringLiteral("mobileSearch"));
    _mobileSearch->setText(_board->values().search);
    // Built for this width as it opens here: the search shows open only with a search in it
    // (typed in the wide field), never empty because it was open before a widening.
    _mobileSearchOpen = !_board->values().search.isEmpty();
    _compactTitle = false;
    connect(_mobileSearch, &ExpandingSearchAction::expandRequested, this,
            &DiruzadaScreen::toggleMobileSearch);
    connect(_mobileSearch, &ExpandingSearchAction::closeRequested, this,
            &DiruzadaScreen::closeMobileSearch);
    connect(_mobileSearch, &ExpandingSearchAction::textEdited, _board, &BoardState::setSearch);
    // The header's own from the start: the page may open with the search open, which leaves
    // it out of the header's actions until the search closes.
    _createPost = new IconButton(QStringLiteral("add"), IconButton::Kind::filled, _mobileHeader);
    _createPost->hide();
    _createPost->setObjectName(QStringLiteral("createPostButton"));
    connect(_createPost, &Control::clicked, this, [this] {
        if (_onCreatePost) {
            _onCreatePost();
        }
    });
    _mobileHeader->setLeading({_mobileSearch});
    _modeBar = new MobileModeBar(_content);
    _modeBar->setMode(_board->mode());
    connect(_modeBar, &MobileModeBar::modeChosen, this, &DiruzadaScreen::setModeValue);
    // Needs the header, the search, the create button and the pill to exist, as it sets their
    // texts and places them. _layout has already cleared _wide, so this does not start another
    // rebuild.
    _retranslate();
    _syncMobileHeader();
}

// The header and the pill are in no layout and are placed by hand, so this must run after every
// change of size, font or language. With content 400 wide and a pill of 180, the pill starts at
// 200. The pill is raised last and lies above the header.
void DiruzadaScreen::_placeNarrowOverlays()
{
    if (!_pager) {
        return;
    }
    const int w = _content->width();
    const int inset = CollapsingMobileHeader::topInsetFor(this);
    _mobileHeader->setGeometry(0, 0, w, int(CollapsingMobileHeader::heightFor(inset)));
    _mobileHeader->raise();
    const QSize pill = _modeBar->sizeHint();
    _modeBar->setGeometry(w - kPillRight - pill.width(), inset + kPillTop, pill.width(),
                          kPillHeight);
    _modeBar->raise();
    _syncMobileHeader();
}

// Writes the header, search and pill from the mode, _compactTitle and _mobileSearchOpen. Callers
// change a flag and then call this, so the parts cannot drift apart. It does nothing in the wide
// layout.
void DiruzadaScreen::_syncMobileHeader()
{
    if (!_mobileHeader) {
        return;
    }
    const AppLocalizations &t = AppLocalizations::current();
    _mobileSearch->setHintText(_board->mode() == BoardMode::loads ? t.searchLoadsHint()
                                                                  : t.searchVehiclesHint());
    const int ww = window() ? window()->width() : width();
    _mobileHeader->setTitle(modeLabel(_board->mode()));
    _mobileHeader->setCollapsed(_compactTitle);
    _mobileHeader->setSearchActive(_mobileSearchOpen);
    _mobileSearch->setExpanded(_mobileSearchOpen);
    _mobileSearch->setExpandedWidth(ww - 16);
    // An open search takes nearly the whole row, 384 in a window 400 wide, so the create button
    // and the mode pill give way to it.
    _mobileHeader->setLeadingWidth(_mobileSearchOpen ? double(ww - 16) : 56.0);
    _mobileHeader->setActions(_mobileSearchOpen ? QList<QWidget *>()
                                                : QList<QWidget *>{_createPost});
    _modeBar->setVisible(!_mobileSearchOpen);
}

void DiruzadaScreen::_syncChatPanel()
{
    if (!_chatPanel) {
        return;
    }
    const int ww = window() ? window()->width() : width();
    // _chatPanelOpen is the user's wish and is kept while the window is too narrow, so the panel
    // comes back, with a new chat screen, once there is room again.
    const bool shown = ww >= kChatPanelMinWidth && _chatPanelOpen;
    if (!shown) {
        _chatPanel->hide();
        _dropChatScreen();
        return;
    }
    if (!_chatScreen) {
        QPointer<DiruzadaScreen> self(this);
        _chatScreen = new ChatScreen(
            _state,
            [self] {
                if (self) {
                    self->_chatPanelOpen = false;
                    self->_syncChatPanel();
                }
            },
            true);
    }
    // After a rebuild the screen is parked on this widget; adding it to the layout moves it into
    // the new panel.
    if (_chatScreen->parentWidget() != _chatPanel) {
        _chatPanel->layout()->addWidget(_chatScreen);
    }
    _chatScreen->show();
    _chatPanel->show();
}

void DiruzadaScreen::_dropChatScreen()
{
    // Closing the panel closes its chat screen with everything it kept. Later: the close
    // may come from a button of that screen.
    if (_chatScreen) {
        _chatScreen->hide();
        _chatScreen->deleteLater();
        // Cleared at once, though the deletion comes later, so that opening the panel again
        // meanwhile makes a new screen instead of reusing the one about to go.
        _chatScreen = nullptr;
    }
}

void DiruzadaScreen::_retranslate()
{
    if (_mobileSearch) {
        const AppLocalizations &t = AppLocalizations::current();
        _mobileSearch->setHintText(_board->mode() == BoardMode::loads ? t.searchLoadsHint()
                                                                      : t.searchVehiclesHint());
        _mobileSearch->setCloseTooltip(t.clearSearch());
        _createPost->setToolTip(t.createPost());
        // The pill's labels changed width.
        _placeNarrowOverlays();
    }
    // The wide layout's title and chats button get their texts only when built, so another
    // language means building again; the narrow parts above are updated in place.
    if (_wide && _built) {
        _layout(true);
    }
}

// Docks the chat where the window has room and otherwise hands over to the caller's callback. That
// includes a wide board in a window below kChatPanelMinWidth. A hidden screen ignores the request.
void DiruzadaScreen::openChatPanel()
{
    if (!isVisible()) {
        return;
    }
    const int ww = window() ? window()->width() : width();
    if (ww >= kChatPanelMinWidth) {
        _chatPanelOpen = true;
        _syncChatPanel();
    } else if (_onOpenChats) {
        _onOpenChats();
    }
}

void DiruzadaScreen::setModeValue(BoardMode mode)
{
    _board->setMode(mode);
    if (_pager) {
        // If the mode change has already turned the pager, this call only continues the slide from
        // where it is, and no second pageChanged is sent.
        _pager->animateTo(mode == BoardMode::loads ? 0 : 1, kPagerAnimationMs);
    }
}

void DiruzadaScreen::toggleMobileSearch()
{
    if (_mobileSearchOpen) {
        closeMobileSearch();
        return;
    }
    _mobileSearchOpen = true;
    _syncMobileHeader();
    QPointer<DiruzadaScreen> self(this);
    // The focus waits a turn, after the header has changed. By then the layout may have become
    // wide, which leaves _mobileSearch null.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_mobileSearch) {
            self->_mobileSearch->field()->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Closing also drops the search text, so no hidden filter stays on the board. The flag goes down
// first, so whatever the cleared search sets off already finds the search closed.
void DiruzadaScreen::closeMobileSearch()
{
    _mobileSearchOpen = false;
    if (_mobileSearch) {
        _mobileSearch->field()->clearFocus();
    }
    if (!_board->values().search.isEmpty()) {
        _board->setSearch(QString());
    }
    _syncMobileHeader();
}

void DiruzadaScreen::syncCompactTitle(qint64 offset)
{
    const int ww = window() ? window()->width() : width();
    // The window may already be wide while the narrow boards still exist and scroll; their offsets
    // no longer matter then.
    if (ww >= kWideMinWidth) {
        return;
    }
    const bool compact = offset > kCompactTitleOffset;
    // Scrolling calls this often, so the header is touched only when the offset crosses the limit.
    // An offset exactly at the limit still shows the full title.
    if (compact != _compactTitle) {
        _compactTitle = compact;
        _syncMobileHeader();
    }
}

#include "moc_diruzada_screen.cpp"
