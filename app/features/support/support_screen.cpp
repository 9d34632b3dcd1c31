/*
 * Shows the user's support tickets and conversations, side by side in a wide window and one page
 * at a time otherwise, and sends new tickets and replies. _render() builds the whole page from the
 * loading flag, the error, the tickets and the selected id, so a change to these must be followed
 * by a render. load() replaces the tickets. Drafts are kept in the screen, outside the page, and
 * handed to each new conversation. Sends whose outcome stayed unknown are kept there too and
 * looked up before the next send.
 */
#include "features/support/support_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/support/focus_return.h"
#include "features/support/support_attachment_preview.h"
#include "features/support/support_requests.h"
#include "features/support/support_rules.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/preview_sheet.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/clock_animation.h"
#include "ui/control.h"
#include "ui/corner_placement.h"
#include "ui/divider.h"
#include "ui/floating_nav_bar.h"
#include "ui/focus_keeper.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/pull_to_refresh.h"
#include "ui/scroll_area.h"
#include "ui/system_file_dialogs.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSupport, "varnel.support")

namespace {

// Gives the dialog's callback, which is not a coroutine itself, a finished task to return when the
// screen no longer exists.
QCoro::Task<std::optional<qint64>> noTicket()
{
    co_return std::nullopt;
}

// A ticket of the list: tinted in the brand green while selected. The list is built again
// for each selection, so a row is told whether it was tinted before and fades between the
// two over 200 ms.
class TicketRow : public Control
{
public:
    TicketRow(bool selected, bool wasSelected) : _selected(selected), _tint(KitClock::system(), 200)
    {
        connect(&_tint, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        // The tint starts from the earlier state, 1 for tinted and 0 for plain, and runs only when
        // the state differs. A list built again with the same selection therefore does not fade.
        _tint.jumpTo(wasSelected ? 1 : 0);
        if (wasSelected != selected) {
            _tint.animateTo(selected ? 1 : 0);
        }
        // Read after animateTo(), so the property tells whether a fade is under way; finished
        // clears it.
        setProperty("backgroundFading", _tint.isRunning());
        connect(&_tint, &ClockAnimation::finished, this,
                [this] { setProperty("backgroundFading", false); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = colors();
        // Half a pixel in on each side keeps the one-pixel border, drawn centred on this line,
        // wholly within the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(theme().color(ColorRole::divider), 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, 12, 12);
        if (const double shown = _tint.value(); shown > 0) {
            QColor tint = theme().data().app.brand;
            // The tint lies over the surface at no more than 12% at value 1; a value of 0.5 gives
            // an alpha of 0.06.
            tint.setAlphaF(0.12 * shown);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(r, 12, 12);
        }
        if (hasVisibleFocus()) {
            // Along the card's own edge, over its border: the list gives it no room outside.
            Paint::focusRing(p, QRectF(rect()), 12);
        }
    }

private:
    bool _selected;
    ClockAnimation _tint;
};

class Bar : public ThemedWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), theme().color(ColorRole::appBarBackground));
    }
};

} // namespace

SupportScreen::SupportScreen(AppState &state, std::function<void()> onBack, bool compact,
                             FileDialogs *files, QWidget *parent)
    : ThemedWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact),
      _files(files)
{
    setObjectName(QStringLiteral("support-screen"));
    // Without dialogs from the caller the screen makes and owns its own. *_files is used later
    // without a null check, so a caller's object must last as long as the screen uses it.
    if (!_files) {
        _ownFiles = std::make_unique<SystemFileDialogs>(this);
        _files = _ownFiles.get();
    }
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Made before the first _render(), which sets the button's visibility, tooltip and place.
    _fab = new IconButton(QStringLiteral("add"), IconButton::Kind::filled, this);
    _fab->setObjectName(QStringLiteral("support-fab"));
    _fab->setButtonSize(IconButton::Size::large);
    _fab->setToolTip(AppLocalizations::current().newTicket());
    connect(_fab, &IconButton::clicked, this,
            [this] { runDetached(createTicket(), QStringLiteral("Support"), lcSupport()); });
    _render();
    // load() and createTicket() handle their own failures; nothing is left to show.
    runDetached(load(), QStringLiteral("Support"), lcSupport());
}

SupportScreen::~SupportScreen() = default;

bool SupportScreen::isWide() const
{
    // The window's width decides, not the widget's own, and compact mode rules out the wide layout
    // at any width.
    return !_compact && window()->width() >= kWideMinWidth;
}

// True means the back action was used up here by closing the open ticket. False leaves it to the
// caller: in the wide layout the list is already beside the ticket, and without a ticket there is
// nothing to close.
bool SupportScreen::goBack()
{
    if (isWide() || !selected()) {
        return false;
    }
    selectTicket(std::nullopt);
    return true;
}

void SupportScreen::setCompact(bool compact)
{
    // A render throws the whole page away, so an unchanged mode stops here.
    if (compact == _compact) {
        return;
    }
    _compact = compact;
    _render();
}

// The result points into _tickets and is valid just until a load replaces them. It is null without
// a selection and also when the selected id is not among the loaded tickets.
const SupportTicket *SupportScreen::selected() const
{
    if (!_selectedTicketId) {
        return nullptr;
    }
    for (const SupportTicket &t : _tickets) {
        if (t.id == *_selectedTicketId) {
            return &t;
        }
    }
    return nullptr;
}

// Changes the selection and renders. Where list and ticket take turns on one page, it also carries
// the keyboard focus: opening a ticket remembers the focused control in _opener, and closing the
// ticket gives the focus back to it.
void SupportScreen::selectTicket(std::optional<qint64> id)
{
    QWidget *focused = QApplication::focusWidget();
    // Both flags stay false in the wide layout and when one ticket directly follows another, as
    // the list is then not swapped in or out.
    const bool replacesList = !isWide() && !_selectedTicketId && id;
    const bool closes = !isWide() && _selectedTicketId && !id;
    if (replacesList) {
        // Emptied first, so that an opener from an earlier visit is not used when the focus is now
        // outside this screen.
        _opener = {};
        if (focused && isAncestorOf(focused)) {
            _opener.remember();
        }
    }
    // Worked out before clearFocus() and the render, which can both move the focus. Focus in
    // another window stays there; no focus at all counts as being in this one.
    const bool inWindow = !focused || window()->isAncestorOf(focused);
    FocusKeeper opener;
    if (closes) {
        // The exchange leaves _opener empty, so one remembered control serves one return.
        opener = std::exchange(_opener, {});
        if (focused && isAncestorOf(focused)) {
            // The ticket's row takes it, not what the list built anew has in the same place.
            focused->clearFocus();
        }
    }
    _selectedTicketId = id;
    _render();
    // Restoring has to follow the render, since the row that takes the focus is built there.
    if (closes && inWindow) {
        opener.restore();
    }
}

void SupportScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // _lastWide is the layout the present page was built for, so dragging the window edge rebuilds
    // the page just when the width crosses the limit. The floating button is placed again on each
    // resize.
    if (isWide() != _lastWide) {
        _render();
    }
    _placeFab();
}

void SupportScreen::_placeFab()
{
    // In compact mode the button is lifted by the navigation bar's clearance instead of the plain
    // margin of 16.
    placeInCorner(_fab, size(), 16, _compact ? FloatingNavBar::clearance() : 16);
}

QCoro::Task<void> SupportScreen::load()
{
    // Each load takes the next number. If load 2 starts while load 1 waits, _loads is 2, and load
    // 1 finds its own number outdated and leaves the state alone.
    const quint64 ticket = ++_loads;
    _loading = true;
    _error.reset();
    // The spinner replaces the page, and with it an open conversation pane; what was being written
    // there comes back from _drafts.
    _render();
    QCoro::Task<QList<SupportTicket>> request = SupportRequests::tickets(_state.api());
    const Outcome<QList<SupportTicket>> loaded = co_await attempt(this, std::move(request));
    // Only the latest load applies its answer.
    if (loaded.gone() || ticket != _loads) {
        // gone() is tested first, because _loads cannot be read once the screen no longer exists.
        co_return;
    }
    _loading = false;
    if (!loaded) {
        // The old tickets and the selection are kept behind the error page, so a retry that
        // succeeds can return to the same ticket.
        _error = loaded.error();
    } else {
        _tickets = *loaded;
        // Checked against the new list: a selected ticket that is no longer in it loses the
        // selection, and the page falls back to the list.
        if (_selectedTicketId && !selected()) {
            _selectedTicketId.reset();
        }
    }
    _render();
}

// Replaces the page with one built for the present state. The first match wins: loading, error,
// the open ticket on its own page, then the list, with a conversation beside it when wide.
void SupportScreen::_render()
{
    // The keyboard stays on its control where the page built anew has it again (the reply
    // being written, the ticket chosen in the wide list); the page that replaces the one it
    // was on (a ticket opened from the narrow list) starts on its first control.
    const bool hadFocus = _body && _body->isAncestorOf(QApplication::focusWidget());
    FocusKeeper keeper;
    if (hadFocus) {
        // Held before the old page is hidden, because hiding a focused widget makes Qt move the
        // focus elsewhere.
        keeper.hold();
    }
    if (_body) {
        _body->hide();
        // A click on a control of the old page, such as a ticket row, can lead here, so deleting
        // the page at once would destroy the sender in the middle of its own signal. Hiding it
        // takes it off the screen until the event loop deletes it.
        _body->deleteLater();
        _body = nullptr;
    }
    _lastWide = isWide();
    const AppLocalizations &l10n = AppLocalizations::current();
    bool fab = false;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Callbacks of the page hold this guarded pointer, which turns null when the screen is
    // destroyed, and test it before use.
    QPointer<SupportScreen> self(this);
    const auto back = [self] {
        if (self && self->_onBack) {
            self->_onBack();
        }
    };
    if (_loading) {
        auto *spinner = new CircularProgress(40, 4);
        spinner->setObjectName(QStringLiteral("support-loading"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (_error) {
        if (!_compact) {
            column->addWidget(_appBar(l10n.support(), false, back, true));
        }
        // The error text is the button's own label, so the message and the way to retry are one
        // control.
        auto *retry = new Button(*_error, Button::Kind::filled);
        retry->setObjectName(QStringLiteral("support-retry"));
        retry->setIcon(QStringLiteral("refresh"));
        connect(retry, &Button::clicked, this,
                [this] { runDetached(load(), QStringLiteral("Support"), lcSupport()); });
        column->addStretch(1);
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (!isWide() && selected()) {
        const SupportTicket ticket = *selected();
        if (!_compact) {
            // Back closes the ticket here, whereas the bars of the error and list pages call
            // _onBack.
            column->addWidget(_appBar(
                ticket.reference, false,
                [self] {
                    if (self)
                        self->selectTicket(std::nullopt);
                },
                false));
            column->addWidget(_conversation(ticket), 1);
        } else {
            column->addWidget(_narrowConversationPage(ticket), 1);
        }
    } else {
        if (!_compact) {
            column->addWidget(_appBar(l10n.support(), true, back, true));
        } else {
            // Compact mode has no app bar and so no "New ticket" button in it; the floating button
            // takes that part on the list page.
            fab = true;
        }
        if (isWide()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            QWidget *list = _ticketList();
            // The list keeps its width, and the conversation, with stretch 1, takes whatever the
            // window has left.
            list->setFixedWidth(kListWidth);
            row->addWidget(list);
            row->addWidget(new Divider(Qt::Vertical));
            if (const SupportTicket *ticket = selected()) {
                row->addWidget(_conversation(*ticket), 1);
            } else {
                // No button is needed in this pane, as the app bar above already offers a new
                // ticket.
                row->addWidget(_empty(false), 1);
            }
            column->addLayout(row, 1);
        } else {
            column->addWidget(_ticketList(), 1);
        }
    }
    _body = body;
    _layout->addWidget(body, 1);
    _fab->setVisible(fab);
    // Set again at each render to keep the text in step with the current localizations.
    _fab->setToolTip(l10n.newTicket());
    _placeFab();
    if (hadFocus) {
        QPointer<QWidget> built(body);
        // The callback covers a page that lacks the held control: the focus goes to the first
        // control, or to the screen itself when there is none.
        keeper.restore([self, built] {
            if (self && !focusFirstControl(built)) {
                self->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

// Builds the bar used outside compact mode. As it is made anew with each page, the page passes in
// its own back action, and an empty one makes the button do nothing. withActions adds refresh and
// "New ticket".
QWidget *SupportScreen::_appBar(const QString &title, bool withActions,
                                std::function<void()> onBack, bool backTooltip)
{
    auto *bar = new Bar;
    bar->setObjectName(QStringLiteral("support-app-bar"));
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *backButton = new IconButton(QStringLiteral("arrow_back"));
    backButton->setObjectName(QStringLiteral("support-back"));
    if (backTooltip) {
        backButton->setToolTip(AppLocalizations::current().back());
    }
    connect(backButton, &IconButton::clicked, this, [onBack] {
        if (onBack) {
            onBack();
        }
    });
    row->addWidget(backButton);
    auto *label = new TextLabel(title, TextRole::titleLarge);
    label->setObjectName(QStringLiteral("support-title"));
    label->setElided(true);
    row->addWidget(label, 1);
    if (withActions) {
        auto *refresh = new IconButton(QStringLiteral("refresh"));
        refresh->setObjectName(QStringLiteral("support-refresh"));
        refresh->setToolTip(AppLocalizations::current().refresh());
        connect(refresh, &IconButton::clicked, this,
                [this] { runDetached(load(), QStringLiteral("Support"), lcSupport()); });
        row->addWidget(refresh);
        auto *create = new Button(AppLocalizations::current().newTicket(), Button::Kind::filled);
        create->setObjectName(QStringLiteral("support-new-ticket"));
        create->setIcon(QStringLiteral("add"));
        connect(create, &Button::clicked, this,
                [this] { runDetached(createTicket(), QStringLiteral("Support"), lcSupport()); });
        row->addWidget(create);
    }
    return bar;
}

QWidget *SupportScreen::_ticketList()
{
    // In compact mode a header lies over the page, so the content starts below it; otherwise no
    // extra room is needed.
    const int compactTop = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) : 0;
    if (_tickets.isEmpty()) {
        auto *wrap = new QWidget;
        auto *column = new QVBoxLayout(wrap);
        column->setContentsMargins(0, compactTop, 0, 0);
        column->addWidget(_empty(true), 1);
        return wrap;
    }
    auto *scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("support-ticket-list"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The extra space above and below lets the first and last rows scroll clear of the compact
    // header and the navigation bar.
    column->setContentsMargins(12, 12 + compactTop, 12,
                               _compact ? FloatingNavBar::clearance() + 8 : 12);
    column->setSpacing(8);
    for (const SupportTicket &t : std::as_const(_tickets)) {
        column->addWidget(_ticketRow(t));
    }
    // Stored after the rows are built, because each row compares the selection with the previous
    // list's. With 7 tinted and 9 now selected, row 7 fades out and row 9 fades in, and then 9 is
    // kept. Storing it earlier would make both states equal and stop the fades.
    _tintedTicketId = _selectedTicketId;
    column->addStretch(1);
    scroll->setContent(content);
    connect(PullToRefresh::attach(scroll), &PullToRefresh::refreshRequested, this,
            [this] { runDetached(load(), QStringLiteral("Support"), lcSupport()); });
    return scroll;
}

QWidget *SupportScreen::_ticketRow(const SupportTicket &ticket)
{
    const bool isSelected = _selectedTicketId && *_selectedTicketId == ticket.id;
    const bool wasSelected = _tintedTicketId && *_tintedTicketId == ticket.id;
    auto *row = new TicketRow(isSelected, wasSelected);
    row->setObjectName(QStringLiteral("support-ticket-%1").arg(ticket.id));
    row->setProperty("selected", isSelected);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    auto *icon = new Icon(Support::statusIcon(ticket.status), 24, ColorRole::onSurfaceVariant);
    icon->setObjectName(QStringLiteral("support-ticket-icon"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *subject = new TextLabel(ticket.subject, TextRole::bodyLarge);
    subject->setObjectName(QStringLiteral("support-ticket-subject"));
    subject->setWeight(QFont::Black);
    subject->setElided(true);
    // One line by design: long subjects end in an ellipsis.
    subject->setProperty("varnelElidesOnPurpose", true);
    auto *subtitle = new TextLabel(Support::ticketRowSubtitle(ticket), TextRole::bodyMedium,
                                   ColorRole::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("support-ticket-subtitle"));
    texts->addWidget(subject);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    auto *date = new TextLabel(Support::shortDate(ticket.createdAt), TextRole::bodySmall);
    date->setObjectName(QStringLiteral("support-ticket-date"));
    date->setFontSpec(11);
    date->setColor(Theme::instance().data().app.brandGrey);
    layout->addWidget(date, 0, Qt::AlignTop);
    // The id is captured instead of the ticket, since the reference points into _tickets, which a
    // load replaces while the row may still be there.
    const qint64 id = ticket.id;
    connect(row, &Control::clicked, this, [this, id] { selectTicket(id); });
    return row;
}

// Serves two places: with a button as the whole list when there are no tickets, and without one
// beside the list when no ticket is selected.
QWidget *SupportScreen::_empty(bool withButton)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("support-empty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new Icon(QStringLiteral("support_agent"), 54, ColorRole::primary), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    auto *title = new TextLabel(QStringLiteral("Support"), TextRole::headlineSmall);
    title->setFontSpec(24, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(6);
    auto *text = new TextLabel(QStringLiteral("Open a ticket and continue the conversation here."),
                               TextRole::bodyMedium, ColorRole::mutedText);
    text->setObjectName(QStringLiteral("support-empty-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    if (withButton) {
        column->addSpacing(16);
        auto *create = new Button(QStringLiteral("New ticket"), Button::Kind::filled);
        create->setObjectName(QStringLiteral("support-empty-new-ticket"));
        create->setIcon(QStringLiteral("add"));
        connect(create, &Button::clicked, this,
                [this] { runDetached(createTicket(), QStringLiteral("Support"), lcSupport()); });
        column->addWidget(create, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

// Builds a new pane for the ticket and ties it to the screen through three callbacks. The pane
// lasts only until the next render, so whatever must survive that is kept in the screen.
QWidget *SupportScreen::_conversation(const SupportTicket &ticket)
{
    const std::optional<qint64> userId =
        _state.user() ? std::optional<qint64>(_state.user()->id) : std::nullopt;
    // value() gives an empty draft when none is stored; otherwise the text and attachment from
    // before the rebuild return.
    auto *pane = new TicketConversation(ticket, userId, _drafts.value(ticket.id), *_files);
    QPointer<SupportScreen> self(this);
    pane->onReply = [self](SupportTicket t, QString text, std::optional<ApiUpload> upload) {
        if (!self) {
            // This lambda is not a coroutine, so the error reaches the pane at the call itself and
            // not through an awaited task.
            throw VarnelError(QStringLiteral("The support screen is closed."));
        }
        return self->_reply(std::move(t), std::move(text), std::move(upload));
    };
    pane->onOpenAttachment = [self](const SupportMessage &m) {
        if (self) {
            runDetached(self->_openAttachment(m), QStringLiteral("Support"), lcSupport());
        }
    };
    const qint64 id = ticket.id;
    // Bound to the id of the pane's own ticket, so a late change is not stored under another
    // ticket selected meanwhile.
    pane->onDraftChanged = [self, id](const ReplyDraft &draft) {
        if (!self) {
            return;
        }
        // An emptied draft is removed, while an attachment without text is still worth keeping.
        if (draft.text.isEmpty() && !draft.attachment) {
            self->_drafts.remove(id);
        } else {
            self->_drafts.insert(id, draft);
        }
    };
    return pane;
}

// Wraps the conversation for compact mode, where the space for the header above and the bar below
// has to come from margins.
QWidget *SupportScreen::_narrowConversationPage(const SupportTicket &ticket)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The reply field sits above the shell's bar.
    column->setContentsMargins(0, CollapsingMobileHeader::compactContentTopPaddingFor(this), 0,
                               _compact ? FloatingNavBar::occupiedHeight() + 8 : 0);
    column->setSpacing(0);
    // The header over the page has the one back control (it returns to the list, see
    // goBack) and the conversation's header shows the reference.
    column->addWidget(_conversation(ticket), 1);
    return page;
}

// Settles an earlier reply of unknown outcome, sends this one if still needed, then drops the
// draft and reloads. Errors pass on to the caller and leave the draft in place. The arguments are
// taken by value because the coroutine runs on after the call returns.
QCoro::Task<void> SupportScreen::_reply(SupportTicket ticket, QString text,
                                        std::optional<ApiUpload> upload)
{
    QPointer<SupportScreen> self(this);
    // The reload builds the conversation anew: the keyboard goes back to its reply field.
    auto *pane = findChild<TicketConversation *>();
    // A reload destroys the pane, and this guarded pointer later tells whether it is still there
    // to show the error itself.
    const QPointer<TicketConversation> sender(pane);
    // Taken before the first co_await, while the reply field and the pane's note about its focus
    // still exist.
    const FocusReturn back(this, findChild<TextField *>(QStringLiteral("support-reply-field")),
                           pane && pane->sentWithFocus());
    // Made before text and upload are moved into the request, as it may have to be stored
    // afterwards.
    const SentReply now = SupportRequests::sentReply(ticket, text, upload);
    // The last reply to this ticket may have arrived without anything telling so: this one
    // looks for it first, against the messages the ticket held before it, and is sent only
    // when it is not there. While the list stays unreadable nothing is sent.
    bool sentEarlier = false;
    if (const auto unknown = _unknownReplies.constFind(ticket.id);
        unknown != _unknownReplies.cend()) {
        // A copy, because the entry in _unknownReplies may change while the search is awaited.
        const SentReply earlier = *unknown;
        QCoro::Task<std::optional<qint64>> looking =
            SupportRequests::findReply(_state.api(), earlier, _state.timings());
        // If the search throws, the entry stays in _unknownReplies, so the next try looks again
        // before it sends.
        sentEarlier = (co_await std::move(looking)).has_value();
        if (!self) {
            co_return;
        }
        // The outcome is now known either way, so the entry has done its work.
        _unknownReplies.remove(ticket.id);
        // Say "Hello" was sent earlier and has arrived. Sending "Hello" again with the same file
        // name skips the request below and ends as a success; sending "Hello again" stops here
        // with an error, and nothing more goes out.
        if (sentEarlier && (earlier.text != now.text || earlier.fileName != now.fileName)) {
            // The conversation is read again to show the earlier one; the text being
            // written stays in its draft.
            QCoro::Task<void> reload = load();
            co_await std::move(reload);
            const EarlierSupportSendError error(false);
            if (self) {
                back.restoreNowAndLater();
                // The pane that sent it, gone with the reload, cannot say so any more.
                if (!sender) {
                    OverlayHost::of(this)->showSnackBar(error.description());
                }
            }
            throw error;
        }
    }
    if (!sentEarlier) {
        QCoro::Task<void> request = SupportRequests::reply(_state.api(), ticket, std::move(text),
                                                           std::move(upload), _state.timings());
        try {
            co_await std::move(request);
        } catch (const SupportSendUnknownError &) {
            if (self) {
                // Just the unknown outcome is recorded. After other failures the next try sends
                // without searching first.
                _unknownReplies.insert(ticket.id, now);
            }
            throw;
        }
        if (!self) {
            co_return;
        }
    }
    // Removed before the reload, because the conversation it builds takes its text from _drafts
    // and would show the sent reply again.
    _drafts.remove(ticket.id);
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    if (self) {
        back.restoreNowAndLater();
    }
}

// Gives the new ticket's id, or none when the server did not name it or the screen has gone.
// Errors pass on to the dialog that asked.
QCoro::Task<std::optional<qint64>> SupportScreen::_sendTicket(NewTicketResult result)
{
    QPointer<SupportScreen> self(this);
    // As with replies: a new ticket whose outcome stayed unknown is looked for first.
    if (_unknownTicket) {
        const SentTicket earlier = *_unknownTicket;
        QCoro::Task<std::optional<qint64>> looking =
            SupportRequests::findTicket(_state.api(), earlier, _state.timings());
        // A search that throws leaves _unknownTicket set, so no ticket is sent until a later
        // search gives a clear answer.
        const std::optional<qint64> found = co_await std::move(looking);
        if (!self) {
            co_return std::nullopt;
        }
        _unknownTicket.reset();
        if (found) {
            if (!SupportRequests::sameTicket(earlier.ticket, result)) {
                // The list shows the earlier one; the dialog keeps what was typed.
                runDetached(load(), QStringLiteral("Support"), lcSupport());
                throw EarlierSupportSendError(true);
            }
            // The same ticket already exists, so its id is returned as if it had just been created
            // and no second one is made.
            co_return found;
        }
    }
    // Made before result is moved away and from the tickets known before sending. Were 41 the
    // newest of them, a matching ticket 42 could be this one, but 41 could not.
    const SentTicket now = SupportRequests::sentTicket(result, _tickets);
    QCoro::Task<std::optional<qint64>> request =
        SupportRequests::createTicket(_state.api(), std::move(result), _tickets, _state.timings());
    try {
        // Awaited inside the try, so that an error from the request is caught here.
        co_return co_await std::move(request);
    } catch (const SupportSendUnknownError &) {
        if (self) {
            _unknownTicket = now;
        }
        throw;
    }
}

// Runs the dialog, which sends through _sendTicket(), then reloads the list and opens the new
// ticket.
QCoro::Task<void> SupportScreen::createTicket()
{
    QPointer<SupportScreen> self(this);
    auto *dialog = new NewTicketDialog(*_files, [self](NewTicketResult result) {
        if (!self) {
            return noTicket();
        }
        return self->_sendTicket(std::move(result));
    });
    // The dialog is started here but awaited further down, so that its overlay entry can be found
    // and tied to the screen in between.
    QCoro::Task<QVariant> answering = dialog->exec(this, 600);
    // It picks its attachment with this screen's file dialogs.
    if (OverlayEntry *entry = OverlayEntry::of(dialog)) {
        entry->closeWith(this);
    }
    const QVariant answer = co_await std::move(answering);
    // An invalid answer means the dialog closed without a result, so there is nothing to reload.
    if (!self || !answer.isValid()) {
        co_return;
    }
    // An answer that holds no number becomes 0: the list is still reloaded, but no ticket is
    // opened.
    const qint64 id = answer.toLongLong();
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    if (id > 0) {
        // Selected after the reload, since selected() finds a ticket only once it is in _tickets.
        selectTicket(id);
    }
}

// Downloads the attachment, then shows it in a preview sheet; a failure of either step appears as
// a snack bar. The message is a copy, as the pane that passed it may be rebuilt during the
// download.
QCoro::Task<void> SupportScreen::_openAttachment(SupportMessage message)
{
    QCoro::Task<QByteArray> download = SupportRequests::attachment(_state.api(), message.id);
    const Outcome<QByteArray> bytes = co_await attempt(this, std::move(download));
    // Tested before the failure below, because showing an error needs a screen that still exists.
    if (bytes.gone()) {
        co_return;
    }
    if (bytes.failed()) {
        OverlayHost::of(this)->showSnackBar(bytes.error());
        co_return;
    }
    auto *preview = new SupportAttachmentPreview(message, *bytes, *_files);
    const QString title =
        message.hasAttachment() ? *message.attachmentName : QStringLiteral("Attachment");
    // Started before the lookup below, which needs the preview to be in its sheet, and awaited
    // after it.
    QCoro::Task<QVariant> sheet = showPreviewSheet(preview, this, title);
    // Its Save uses this screen's file dialogs.
    if (OverlayEntry *entry = OverlayEntry::of(preview)) {
        entry->closeWith(this);
    }
    const Outcome<QVariant> shown = co_await attempt(this, std::move(sheet));
    if (shown.failed() && !shown.gone()) {
        OverlayHost::of(this)->showSnackBar(shown.error());
    }
}

#include "moc_support_screen.cpp"
