/*
 * Shows the store's notifications in a virtual list, narrowed by the search text, under a header
 * row in wide windows or a collapsing header in compact ones. AppState holds the data: its change
 * signal leads to _rebuild, which filters the notifications into _shown and has the list read its
 * rows again through the Rows adapter. Refreshing and marking as read go to the store as
 * coroutines, and their effect comes back through that same signal. The adapter keeps no copy of
 * its own, so _shown and _compact must be up to date before the list is told to reload.
 */
#include "features/notifications/notification_inbox_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/notifications/notification_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/standard_labels.h"
#include "ui/avatar.h"
#include "ui/button.h"
#include "ui/clock_animation.h"
#include "ui/control.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/paint.h"
#include "ui/pull_to_refresh.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInbox, "varnel.inbox")

namespace {

// The kind decides which widget createRow builds and which type bindRow casts to, so a widget may
// only be bound to rows of the kind it was created for.
enum RowKind { headerRow = 0, tileRow = 1, emptyRow = 2 };

// The header row of the wide layout: title, unread count, "Mark all read" and Refresh.
class InboxHeader : public ThemedWidget
{
public:
    // The title, count, button label and tooltips stay blank until the first setUnreadCount. Both
    // mark-all buttons run the same callback, as they are two forms of one action.
    InboxHeader(std::function<void()> onMarkAll, std::function<void()> onRefresh)
    {
        setObjectName(QStringLiteral("inbox-header"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 6);
        row->setSpacing(8);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        _title = new TextLabel(QString(), TextRole::headlineSmall);
        _title->setObjectName(QStringLiteral("inbox-title"));
        _title->setWeight(QFont::Black);
        _count = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::primary);
        _count->setObjectName(QStringLiteral("inbox-unread-count"));
        column->addWidget(_title);
        column->addWidget(_count);
        row->addLayout(column, 1);
        _markAllText = new Button(QString(), Button::Kind::text);
        _markAllText->setObjectName(QStringLiteral("inbox-mark-all"));
        _markAllText->setIcon(QStringLiteral("done_all"));
        _markAllIcon = new IconButton(QStringLiteral("done_all"));
        _markAllIcon->setObjectName(QStringLiteral("inbox-mark-all-icon"));
        _refresh = new IconButton(QStringLiteral("refresh"));
        _refresh->setObjectName(QStringLiteral("inbox-refresh"));
        row->addWidget(_markAllText, 0, Qt::AlignVCenter);
        row->addWidget(_markAllIcon, 0, Qt::AlignVCenter);
        row->addWidget(_refresh, 0, Qt::AlignVCenter);
        QObject::connect(_markAllText, &Button::clicked, this, onMarkAll);
        QObject::connect(_markAllIcon, &IconButton::clicked, this, onMarkAll);
        QObject::connect(_refresh, &IconButton::clicked, this, onRefresh);
    }

    // Sets the translated texts along with the count, so binding the row again is enough after a
    // language change. With a count of 0 the count line disappears and marking all read is
    // disabled.
    void setUnreadCount(qint64 count)
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        _title->setText(l10n.notifications());
        _count->setText(QString::number(count) + QStringLiteral(" unread"));
        _count->setVisible(count > 0);
        _markAllText->setText(l10n.markAllRead());
        _markAllIcon->setToolTip(l10n.markAllRead());
        _refresh->setToolTip(l10n.refresh());
        // Both forms get the same state, including the hidden one, so a resize that swaps them has
        // nothing to catch up on.
        _markAllText->setEnabled(count != 0);
        _markAllIcon->setEnabled(count != 0);
        _fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedWidget::resizeEvent(event);
        _fit();
    }

private:
    // The labelled button from 520 px of header width, the icon button below.
    void _fit()
    {
        const bool wide = width() >= 520;
        _markAllText->setVisible(wide);
        _markAllIcon->setVisible(!wide);
    }

    TextLabel *_title;
    TextLabel *_count;
    Button *_markAllText;
    IconButton *_markAllIcon;
    IconButton *_refresh;
};

// One notification: category avatar, title (heavy while unread), body and time.
class InboxTile : public Control
{
public:
    InboxTile()
    {
        // The fade only changes a number; without this repaint paintEvent would not pick up the
        // steps in between.
        connect(&_fill, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        _avatar = new Avatar(20);
        row->addWidget(_avatar, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        _title = new TextLabel(QString(), TextRole::bodyLarge);
        _title->setObjectName(QStringLiteral("inbox-tile-title"));
        _title->setWordWrap(true);
        _body = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::onSurfaceVariant);
        _body->setObjectName(QStringLiteral("inbox-tile-body"));
        _body->setWordWrap(true);
        column->addWidget(_title);
        column->addWidget(_body);
        row->addLayout(column, 1);
        _time = new TextLabel(QString(), TextRole::bodySmall, ColorRole::mutedText);
        _time->setObjectName(QStringLiteral("inbox-tile-time"));
        _time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(_time, 0, Qt::AlignVCenter);
    }

    // Called again for each row the tile is reused for, so every visible part is set here and
    // nothing of the former notification remains.
    void setNotification(const AppNotification &n)
    {
        setObjectName(QStringLiteral("inbox-tile-") + n.id);
        _unread = !n.readAt;
        // The same notification read or unread again fades over 200 ms; a row taken over
        // for another notification shows its background at once.
        if (n.id == _id) {
            _fill.animateTo(_unread ? 1 : 0);
        } else {
            _fill.jumpTo(_unread ? 1 : 0);
        }
        // Has to come after the comparison above. Set earlier, every bind would look like the same
        // notification and a reused tile would fade from its former colour.
        _id = n.id;
        setProperty("backgroundFading", _fill.isRunning());
        _icon = Inbox::categoryIcon(n.category);
        _avatar->setIcon(_icon);
        _title->setText(n.title);
        _title->setWeight(_unread ? 800 : QFont::Normal);
        _body->setText(n.body);
        // A hidden label takes no room in the layout, so a notification without a body gets a
        // shorter tile instead of a blank line.
        _body->setVisible(!n.body.isEmpty());
        _time->setText(Inbox::timeText(n.createdAt));
        setProperty("unread", _unread);
        setProperty("categoryIcon", _icon);
        update();
    }

    // Title and body wrap, so a narrower tile needs more height. The layout's total already
    // includes the 12 px margins above and below.
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = colors();
        // The half-pixel inset centres the 1 px border on whole pixels; drawn on the bare
        // rectangle, its outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(theme().color(ColorRole::divider), 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, 12, 12);
        // The unread colour over the surface, as far as the fade has come.
        if (const double shown = _fill.value(); shown > 0) {
            QColor fill = c.primaryContainer.isValid() ? c.primaryContainer : c.primary;
            // The tint stays translucent even when fully shown: halfway through the fade the alpha
            // is 0.35 * 0.5 = 0.175, at the end 0.35.
            fill.setAlphaF(0.35 * shown);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 12, 12);
        }
        // Drawn last, so that the unread tint does not cover it.
        if (hasVisibleFocus()) {
            Paint::focusRing(p, QRectF(rect()), 12);
        }
    }

private:
    Avatar *_avatar;
    TextLabel *_title;
    TextLabel *_body;
    TextLabel *_time;
    QString _icon;
    bool _unread = false;
    // The notification shown last. It is empty before the first bind, so a new tile starts with
    // its final background rather than a fade.
    QString _id;
    ClockAnimation _fill{KitClock::system(), 200};
};

// The empty band: the empty bell and the text, 32 % of the window high.
class InboxEmpty : public ThemedWidget
{
public:
    // The equal stretches above and below keep icon and text in the middle, whatever height
    // setBandHeight fixes.
    InboxEmpty()
    {
        setObjectName(QStringLiteral("inbox-empty"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(new Icon(QStringLiteral("notifications_none"), 52, ColorRole::mutedText),
                          0, Qt::AlignHCenter);
        _text = new TextLabel(QString(), TextRole::bodyLarge, ColorRole::mutedText);
        _text->setObjectName(QStringLiteral("inbox-empty-text"));
        _text->setAlignment(Qt::AlignCenter);
        _text->setWordWrap(true);
        column->addWidget(_text);
        column->addStretch(1);
    }
    void setText(const QString &text) { _text->setText(text); }
    void setBandHeight(int h) { setFixedHeight(h); }

private:
    TextLabel *_text;
};

} // namespace

// Translates between list rows and _shown. The screen owns it, so the reference stays valid; its
// answers change as soon as _shown or _compact does, which is why _rebuild follows a change of
// either.
class NotificationInboxScreen::Rows : public VirtualListAdapter
{
public:
    explicit Rows(NotificationInboxScreen &screen) : _screen(screen) {}

    bool withHeader() const { return !_screen._compact; }
    bool empty() const { return _screen._shown.isEmpty(); }
    // Never 0, since an empty result still has its band. Three notifications give 4 rows in the
    // wide layout and 3 in the compact one; no notifications give 2 and 1.
    int rowCount() const override
    {
        return (withHeader() ? 1 : 0) + (empty() ? 1 : int(_screen._shown.size()));
    }
    int rowKind(int row) const override
    {
        if (withHeader() && row == 0) {
            return headerRow;
        }
        return empty() ? emptyRow : tileRow;
    }
    // Valid for tile rows only. In the wide layout row 1 is index 0 and the header row would give
    // -1; in the compact layout row and index are equal.
    int tileIndex(int row) const { return row - (withHeader() ? 1 : 0); }
    QString rowId(int row) const override
    {
        switch (rowKind(row)) {
        case headerRow:
            return QStringLiteral("#header");
        case emptyRow:
            return QStringLiteral("#empty");
        default:
            return _screen._shown.at(tileIndex(row)).id;
        }
    }
    // Tiles follow the store's notification revision. The header and the empty band report 0 even
    // when their count or text changes, so they depend on the explicit rebind in _rebuild.
    quint64 rowRevision(int row) const override
    {
        return rowKind(row) == tileRow ? _screen._state.notificationsRevision() : 0;
    }
    // Builds an unbound widget; its contents come from bindRow. The callbacks hold a guarded
    // pointer to the screen, so a click that arrives after the screen is gone does nothing.
    QWidget *createRow(int kind, QWidget *parent) override
    {
        QPointer<NotificationInboxScreen> self(&_screen);
        QWidget *w = nullptr;
        if (kind == headerRow) {
            w = new InboxHeader(
                [self] {
                    if (self)
                        self->_markAllRead();
                },
                [self] {
                    if (self)
                        self->_refresh();
                });
        } else if (kind == emptyRow) {
            w = new InboxEmpty;
        } else {
            auto *tile = new InboxTile;
            // The tile may show another notification by the time it is clicked, so the id is read
            // at the click rather than captured here. An id that is no longer in _shown is
            // ignored.
            QObject::connect(tile, &Control::clicked, tile, [self, tile] {
                if (!self) {
                    return;
                }
                const QString id = tile->property("notificationId").toString();
                for (const AppNotification &n : std::as_const(self->_shown)) {
                    if (n.id == id) {
                        // Opening can change the store and so replace _shown during this call. The
                        // return right after it leaves the loop before the iterator is used again.
                        self->_open(n);
                        return;
                    }
                }
            });
            w = tile;
        }
        w->setParent(parent);
        return w;
    }
    // The casts are unchecked and rely on the widget having come from createRow with this row's
    // kind.
    void bindRow(QWidget *widget, int row) override
    {
        switch (rowKind(row)) {
        case headerRow:
            static_cast<InboxHeader *>(widget)->setUnreadCount(
                _screen._state.unreadNotificationCount());
            break;
        case emptyRow: {
            auto *band = static_cast<InboxEmpty *>(widget);
            // A query of spaces only counts as no search here, so the band then says that there
            // are no notifications yet rather than that none match.
            band->setText(_screen.query().trimmed().isEmpty()
                              ? AppLocalizations::current().noNotificationsYet()
                              : QStringLiteral("No notifications match."));
            // The fraction is cut off: a window 1010 px high gives 323.
            band->setBandHeight(int(_screen.window()->height() * 0.32));
            break;
        }
        default: {
            const AppNotification &n = _screen._shown.at(tileIndex(row));
            // This is what the click handler from createRow reads. It must be set on every bind,
            // or a reused tile would open its former notification.
            widget->setProperty("notificationId", n.id);
            static_cast<InboxTile *>(widget)->setNotification(n);
        }
        }
    }
    int estimatedRowHeight(int kind) const override { return kind == headerRow ? 64 : 72; }

private:
    NotificationInboxScreen &_screen;
};

// Rows only stores the reference to the screen, so it can be created before the widgets exist.
// _retranslate at the end supplies the texts and does the first _rebuild.
NotificationInboxScreen::NotificationInboxScreen(AppState &state,
                                                 std::function<void(const QString &)> onOpenLink,
                                                 QWidget *parent)
    : ThemedWidget(parent), _state(state), _onOpenLink(std::move(onOpenLink)),
      _rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("notification-inbox-screen"));
    _list = new VirtualList(this);
    _list->setObjectName(QStringLiteral("inbox-list"));
    _list->setSpacing(8);
    connect(_list, &VirtualList::scrolled, this,
            &NotificationInboxScreen::_syncCompactNotificationsTitle);
    connect(PullToRefresh::attach(_list), &PullToRefresh::refreshRequested, this,
            &NotificationInboxScreen::_refresh);

    _header = new CollapsingMobileHeader(QString(), this);
    _header->setObjectName(QStringLiteral("inbox-mobile-header"));
    _search = new ExpandingSearchAction;
    _search->setObjectName(QStringLiteral("inbox-mobile-search"));
    connect(_search, &ExpandingSearchAction::expandRequested, this,
            &NotificationInboxScreen::_toggleMobileSearch);
    connect(_search, &ExpandingSearchAction::closeRequested, this,
            &NotificationInboxScreen::_closeMobileSearch);
    connect(_search, &ExpandingSearchAction::textEdited, this, [this] { _rebuild(); });
    _mobileMarkAll = new IconButton(QStringLiteral("done_all"));
    _mobileMarkAll->setObjectName(QStringLiteral("inbox-mobile-mark-all"));
    connect(_mobileMarkAll, &IconButton::clicked, this, &NotificationInboxScreen::_markAllRead);
    _mobileRefresh = new IconButton(QStringLiteral("refresh"));
    _mobileRefresh->setObjectName(QStringLiteral("inbox-mobile-refresh"));
    connect(_mobileRefresh, &IconButton::clicked, this, &NotificationInboxScreen::_refresh);
    _header->setLeading({_search});
    _header->setLeadingWidth(56);
    _syncHeaderActions();
    // Comes after _search is created, because binding the empty band calls query(), which reads
    // the search field.
    _list->setAdapter(_rows.get());

    connect(&state, &AppState::changed, this, [this] { _rebuild(); });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { _retranslate(); });
    _retranslate();
}

// Defaulted here rather than in the header because the unique_ptr can only delete Rows where that
// class is complete.
NotificationInboxScreen::~NotificationInboxScreen() = default;

QString NotificationInboxScreen::query() const
{
    return _search->text();
}

// The layout is applied on every show, but the automatic refresh runs once in the life of the
// screen; later ones are up to the user.
void NotificationInboxScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    _applyLayout();
    if (_refreshedOnce) {
        return;
    }
    // Set before the timer fires, so hiding and showing the screen in between does not queue a
    // second refresh.
    _refreshedOnce = true;
    // After the first frame; the store's current list shows meanwhile.
    QPointer<NotificationInboxScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->_refresh();
        }
    });
}

void NotificationInboxScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _applyLayout();
}

void NotificationInboxScreen::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _header->setTitle(l10n.notifications());
    _list->setAccessibleName(l10n.notifications());
    _search->setHintText(StandardLabels::searchFieldLabel());
    _search->setCloseTooltip(l10n.clearSearch());
    _mobileMarkAll->setToolTip(l10n.markAllRead());
    _mobileRefresh->setToolTip(l10n.refresh());
    // A change of language alters neither row ids nor revisions, so nothing the adapter reports
    // reveals it. The rows are therefore invalidated before the rebuild.
    _list->invalidateAll();
    _rebuild();
}

void NotificationInboxScreen::_applyLayout()
{
    // The window's width chooses the layout, while the side padding below uses the screen's own
    // width, which can be smaller.
    const int w = window()->width();
    const bool compact = w < kWideMinWidth;
    if (compact != _compact) {
        // The header row comes or goes: the list learns of it before anything lays it out.
        _compact = compact;
        _rebuild();
    }
    // Centres the content once the screen is wider than the maximum: 200 px of excess give 100 +
    // 16 = 116 px on each side. A narrower screen keeps 16.
    const int side = std::max(0, (width() - kMaxContentWidth) / 2) + 16;
    if (_compact) {
        // The list fills the whole screen and the header lies over it, so the top padding is what
        // keeps the first row from starting underneath.
        _list->setPadding(CollapsingMobileHeader::scrollContentTopPaddingFor(this),
                          CollapsingMobileHeader::topInsetFor(this) + 104, side, side);
    } else {
        _list->setPadding(16, 24, side, side);
        // Scrolling is ignored in the wide layout, so a title left collapsed would still be
        // collapsed on the return to compact, whatever the scroll position.
        if (_titleCollapsed) {
            _titleCollapsed = false;
            _header->setCollapsed(false);
        }
    }
    _list->setGeometry(rect());
    _header->setVisible(_compact);
    _search->setExpandedWidth(w - 16);
    // An open search takes nearly the whole window: 384 px of 400. _searchOpen must therefore be
    // set before this runs.
    _header->setLeadingWidth(_searchOpen ? std::optional<double>(w - 16)
                                         : std::optional<double>(56));
    _header->setGeometry(0, 0, width(), _header->sizeHint().height());
    _header->raise();
}

// The buttons make way while the search is open. Marking all read depends on the store's unread
// count, not on the filtered list, so it stays available when the search hides the unread entries.
void NotificationInboxScreen::_syncHeaderActions()
{
    _mobileMarkAll->setEnabled(_state.unreadNotificationCount() != 0);
    if (_searchOpen) {
        _header->setActions({});
    } else {
        _header->setActions({_mobileMarkAll, _mobileRefresh});
    }
}

// The one place that fills _shown, used for store changes, typing, language and layout switches.
// Filtering comes first because the adapter reads _shown during the reload; the rebind then
// updates rows whose id and revision stayed the same, such as the header's count.
void NotificationInboxScreen::_rebuild()
{
    _shown = Inbox::filtered(_state.notifications(), query());
    _syncHeaderActions();
    _list->reload();
    _list->rebindVisibleRows();
}

// A request to expand while the search is already open closes it.
void NotificationInboxScreen::_toggleMobileSearch()
{
    if (_searchOpen) {
        _closeMobileSearch();
        return;
    }
    _searchOpen = true;
    _search->setExpanded(true);
    _header->setSearchActive(true);
    _syncHeaderActions();
    _applyLayout();
    QPointer<NotificationInboxScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // The focus waits for the event loop, and by then the search may have been closed or the
        // screen hidden; either way the field must not take the focus.
        if (self && self->isVisible() && self->_searchOpen) {
            self->_search->field()->setFocus();
        }
    });
}

void NotificationInboxScreen::_closeMobileSearch()
{
    _searchOpen = false;
    _search->setExpanded(false);
    _header->setSearchActive(false);
    _search->field()->clearFocus();
    _syncHeaderActions();
    _applyLayout();
    // Closing also drops the filter, so the full list returns. With no text the filter does not
    // change and the rebuild is skipped.
    if (!_search->text().isEmpty()) {
        _search->setText(QString());
        _rebuild();
    }
}

// Runs on every scroll step but touches the header only when the state flips. An offset of exactly
// kCollapseOffset still counts as expanded.
void NotificationInboxScreen::_syncCompactNotificationsTitle(qint64 offset)
{
    if (!_compact) {
        return;
    }
    const bool collapsed = offset > kCollapseOffset;
    if (collapsed != _titleCollapsed) {
        _titleCollapsed = collapsed;
        _header->setCollapsed(collapsed);
    }
}

// Shared by the first show, pulling down and both refresh buttons. It does not touch _shown
// itself; new entries arrive through the store's change signal.
void NotificationInboxScreen::_refresh()
{
    // A failed refresh leaves the list as it was; nothing is shown.
    runDetached(_state.refreshInbox(), QStringLiteral("Inbox refresh"), lcInbox());
}

void NotificationInboxScreen::_markAllRead()
{
    // The store shows every entry read at once and restores the server's view on failure.
    runDetached(_state.markAllNotificationsRead(), QStringLiteral("Mark all read"), lcInbox());
}

// Takes the notification by value, because the caller's reference points into _shown, which can be
// replaced while the coroutine waits. Entries that are already read are marked again too, and
// their link opens just the same.
QCoro::Task<void> NotificationInboxScreen::_open(AppNotification notification)
{
    QCoro::Task<void> marking = _state.markNotificationRead(notification.id);
    const Outcome<void> marked = co_await attempt(this, std::move(marking));
    if (marked.failed()) {
        // The store has already re-read the inbox; the link is not followed.
        qCDebug(lcInbox).noquote() << QStringLiteral("Mark read: ") + marked.error();
        co_return;
    }
    // The screen may have been destroyed during the wait, so gone() is checked before _onOpenLink,
    // a member, is read. A notification without a link is only marked as read.
    if (!marked.gone() && notification.deepLink && _onOpenLink) {
        _onOpenLink(*notification.deepLink);
    }
}

#include "moc_notification_inbox_screen.cpp"
