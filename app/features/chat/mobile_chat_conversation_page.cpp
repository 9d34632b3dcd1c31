/*
 * Builds the page that shows one chat: a painted header floating over a body that holds the
 * conversation pane. The page keeps only the chat's id; when the store changes, _sync looks the
 * chat up again, drops marks whose message is gone and binds the header anew. Marks live in the
 * page's ChatMarksHolder: handlers edit the holder, and its changed signal carries the marks into
 * the pane through _applyMarks. The header decides nothing itself, it emits requests that the page
 * answers. Back, a vanished chat and finished chat actions all end in leave(), which emits
 * leaveRequested a single time.
 */
#include "features/chat/mobile_chat_conversation_page.h"

#include "core/state/app_state.h"
#include "features/chat/chat_actions.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_marks.h"
#include "features/chat/conversation_pane.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/company_avatar.h"
#include "ui/divider.h"
#include "ui/icon_button.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// Asked at each paint rather than stored, so a repaint after a theme change picks up the new
// colour. Header and page share it, which makes the header blend into the page.
QColor pageColor()
{
    return Theme::instance().data().app.chatBackground;
}

} // namespace

// --- MobileChatConversationHeader ---

MobileChatConversationHeader::MobileChatConversationHeader(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("mobile-chat-header"));
    // Both the fixed height and the row's top margin grow by the inset, so the row keeps its size
    // below it. With an inset of 24 the header is 82 high, the row starts at 28 and 50 pixels
    // remain for its contents.
    const int inset = CollapsingMobileHeader::topInsetFor(this);
    setFixedHeight(kHeight + inset);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, inset + 4, 4, 4);
    row->setSpacing(0);
    _back = new IconButton(QStringLiteral("chevron_left"));
    _back->setObjectName(QStringLiteral("mobile-chat-back"));
    connect(_back, &IconButton::clicked, this, &MobileChatConversationHeader::backRequested);
    row->addWidget(_back);
    // Starts without a company; the first bind() supplies one.
    _avatar = new CompanyAvatar(std::nullopt, kAvatarRadius);
    _avatar->setObjectName(QStringLiteral("mobile-chat-avatar"));
    row->addWidget(_avatar);
    row->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    _title = new TextLabel(QString(), TextRole::titleMedium);
    _title->setObjectName(QStringLiteral("mobile-chat-title"));
    _title->setWeight(QFont::Black);
    _title->setElided(true);
    _title->setProperty("varnelElidesOnPurpose", true);
    _context = new TextLabel(QString(), TextRole::bodySmall, ColorRole::mutedText);
    _context->setObjectName(QStringLiteral("mobile-chat-context"));
    _context->setFontSpec(12);
    _context->setElided(true);
    _context->setProperty("varnelElidesOnPurpose", true);
    // The equal stretches above and below keep the two lines centred vertically. The column itself
    // takes all the spare width of the row, which pushes the search and menu buttons to the right
    // edge.
    titles->addStretch(1);
    titles->addWidget(_title);
    titles->addWidget(_context);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    _search = new IconButton(QStringLiteral("search"));
    _search->setObjectName(QStringLiteral("mobile-chat-search-toggle"));
    _search->setSelectedIcon(QStringLiteral("close"));
    connect(_search, &IconButton::clicked, this,
            &MobileChatConversationHeader::searchToggleRequested);
    row->addWidget(_search);
    _menu = new ChatActionsMenu(QStringLiteral("more_vert"));
    _menu->setObjectName(QStringLiteral("mobile-chat-actions"));
    row->addWidget(_menu);
    retranslate();
}

// Called on every store change while the chat exists, so it has to bear repeated calls with the
// same data.
void MobileChatConversationHeader::bind(const ChatRoom &room, const UserProfile &other)
{
    // The other company's name alone, never the person's.
    const std::optional<Company> &shown = _avatar->company();
    // The avatar is set again only when the name or the picture address differs, so unrelated
    // store changes leave it alone. An avatar that has no company yet is always set.
    if (!shown || shown->companyName != other.company.companyName ||
        shown->profilePictureUrl != other.company.profilePictureUrl) {
        _avatar->setCompany(other.company);
    }
    _title->setText(other.company.companyName);
    _context->setText(ChatHelpers::_chatContextLabel(room));
    _menu->setFlags(room.isPinned, room.isMuted, room.isArchived);
}

void MobileChatConversationHeader::setSearchVisible(bool visible)
{
    _search->setSelected(visible);
}

// Run once by the constructor for the first tooltips, then by the page's connection whenever the
// localisation changes.
void MobileChatConversationHeader::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _back->setToolTip(l10n.backToChats());
    _search->setToolTip(l10n.searchChat());
}

QString MobileChatConversationHeader::title() const
{
    return _title->fullText();
}

QString MobileChatConversationHeader::contextText() const
{
    return _context->fullText();
}

void MobileChatConversationHeader::paintEvent(QPaintEvent *)
{
    // The header floats over the top of the conversation in the page's colour.
    QPainter p(this);
    p.fillRect(rect(), pageColor());
}

// --- MobileChatConversationPage ---

MobileChatConversationPage::MobileChatConversationPage(AppState &state, qint64 chatId,
                                                       FileDialogs &dialogs, const Clock &clock,
                                                       QWidget *parent)
    : ThemedWidget(parent), _state(state), _chatId(chatId), _clock(clock)
{
    // The order of construction matters: _scope() wraps _marks, so the holder must exist before
    // the handlers are made, and _sync() uses the pane, the marks and the header, so it comes
    // last.
    setObjectName(QStringLiteral("mobile-chat-page"));
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("mobile-chat-body"));
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The content starts below the floating header.
    column->addSpacing(CollapsingMobileHeader::compactContentTopPaddingFor(this));
    column->addWidget(new Divider(Qt::Horizontal));
    _pane = new ConversationPane(state, dialogs, clock);
    _pane->setFollowedChat(chatId);
    column->addWidget(_pane, 1);

    // The page's own marks, apart from the chat screen's.
    _marks = new ChatMarksHolder(this);
    connect(_marks, &ChatMarksHolder::changed, this, &MobileChatConversationPage::_applyMarks);
    // The handlers ask for the chat when they need it and so see the store's current copy. Once
    // the page is destroyed the guarded pointer is null and they get no chat.
    QPointer<MobileChatConversationPage> self(this);
    _pane->setHandlers(ChatActions::messageHandlers(
        _scope(), [self] { return self ? self->chat() : std::nullopt; }));
    // The pane only reports that its message was dismissed. The mark has to be cleared in the
    // holder, because _applyMarks fills the pane from there and would bring the old message back.
    connect(_pane, &ConversationPane::pinnedMessageCleared, this,
            [this] { _marks->edit([](ChatMarks &m) { m.pinnedMessage.reset(); }); });
    connect(_pane, &ConversationPane::replyTargetCleared, this,
            [this] { _marks->edit([](ChatMarks &m) { m.replyTo.reset(); }); });

    _header = new MobileChatConversationHeader(this);
    connect(_header, &MobileChatConversationHeader::backRequested, this,
            &MobileChatConversationPage::leave);
    connect(_header, &MobileChatConversationHeader::searchToggleRequested, this,
            &MobileChatConversationPage::_toggleMessageSearch);
    // A source instead of fixed handlers: they are built from the chat as the store lists it when
    // the source is called. With the chat gone the result is an empty set of handlers.
    _header->actionsMenu()->setHandlerSource([this] {
        const std::optional<ChatRoom> room = chat();
        if (!room) {
            return ChatActionHandlers();
        }
        return ChatActions::chatHandlers(
            _scope(), *room, ChatHelpers::_other(*room, _state),
            [this](ChatAction action, bool done) { _afterChatAction(action, done); });
    });

    connect(&state, &AppState::changed, this, &MobileChatConversationPage::_sync);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, _header,
            &MobileChatConversationHeader::retranslate);
    // If the chat is already missing here, leaving is queued, not emitted, so the creator still
    // has time to connect to leaveRequested.
    _sync();
}

MobileChatConversationPage::~MobileChatConversationPage() = default;

void MobileChatConversationPage::setKitClock(KitClock *clock)
{
    _pane->setKitClock(clock);
}

void MobileChatConversationPage::setFileDialogs(FileDialogs *dialogs)
{
    _pane->setFileDialogs(dialogs);
}

// Returns a copy, so the caller's room stays valid when the store's list changes afterwards.
std::optional<ChatRoom> MobileChatConversationPage::chat() const
{
    for (const ChatRoom &room : _state.chats()) {
        if (room.id == _chatId) {
            return room;
        }
    }
    return std::nullopt;
}

bool MobileChatConversationPage::searchVisible() const
{
    return _pane->isSearchOpen();
}

void MobileChatConversationPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pageColor());
}

void MobileChatConversationPage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The page has no layout of its own, so both children are placed by hand. The body covers the
    // whole page, also beneath the header; the spacing at the top of its column keeps the content
    // clear of it.
    _body->setGeometry(rect());
    _header->setGeometry(0, 0, width(), _header->height());
    _header->raise();
}

void MobileChatConversationPage::_sync()
{
    const std::optional<ChatRoom> room = chat();
    if (!room) {
        // The chat is gone: an empty page for a frame, then back to the list.
        _body->hide();
        _header->hide();
        _leaveAfterFrame();
        return;
    }
    _body->show();
    _header->show();
    // The reply target and the pinned message go with their message, at once.
    _marks->edit([&room](ChatMarks &m) { m.keepValidFor(*room); });
    const UserProfile &other = ChatHelpers::_other(*room, _state);
    _header->bind(*room, other);
    // The pane alone holds whether the search is open; the header's button merely mirrors it.
    _header->setSearchVisible(_pane->isSearchOpen());
}

// Page and marks are handed over as guarded pointers, so an action that ends after the page closed
// can notice it. The state is a plain pointer and must outlive every action started with this
// scope.
ChatActionScope MobileChatConversationPage::_scope()
{
    return ChatActionScope{QPointer<QWidget>(this), &_state, QPointer<ChatMarksHolder>(_marks)};
}

const ChatMarks &MobileChatConversationPage::marks() const
{
    return _marks->marks();
}

// Sends every mark each time instead of working out which one changed, so the pane cannot drift
// from the holder.
void MobileChatConversationPage::_applyMarks()
{
    const ChatMarks &m = _marks->marks();
    _pane->setReplyTarget(m.replyTo);
    _pane->setPinnedMessage(m.pinnedMessage);
    _pane->setStarredIds(m.starredIds);
    _pane->setNotes(m.notes);
    _pane->setSelectedIds(m.selectedIds);
}

void MobileChatConversationPage::_afterChatAction(ChatAction action, bool done)
{
    // An action that was not carried out leaves the page and its marks as they are.
    if (!done) {
        return;
    }
    switch (action) {
    case ChatAction::archive:
    case ChatAction::unarchive:
        leave();
        break;
    case ChatAction::deleteChat:
        // The store has the last word: while it still lists the chat, the page stays open. If its
        // change has already queued a leave through _sync, the two requests meet in leave() and
        // give one signal.
        if (!chat()) {
            leave();
        }
        break;
    case ChatAction::clear:
        // Every mark of the page was on the cleared chat's messages.
        _marks->edit([](ChatMarks &m) {
            m.replyTo.reset();
            m.pinnedMessage.reset();
            m.starredIds.clear();
            m.selectedIds.clear();
            m.notes.clear();
        });
        break;
    // Other actions need nothing here; what they change in the store reaches the header through
    // _sync().
    default:
        break;
    }
}

// Only asks: the page neither hides nor deletes itself, that is up to whoever handles
// leaveRequested.
void MobileChatConversationPage::leave()
{
    // Once: the chat going and the action that took it may both ask.
    if (_left) {
        return;
    }
    _left = true;
    emit leaveRequested();
}

void MobileChatConversationPage::_leaveAfterFrame()
{
    // Several store changes can arrive while the chat is missing; only the first one queues the
    // timer.
    if (_leaveQueued) {
        return;
    }
    _leaveQueued = true;
    QPointer<MobileChatConversationPage> self(this);
    // A zero timer fires once control is back in the event loop, so the store's change signal is
    // finished before the page's owner reacts. A page that is no longer visible by then does not
    // ask.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            self->leave();
        }
    });
}

void MobileChatConversationPage::_toggleMessageSearch()
{
    // Hiding the search empties it, so the whole conversation shows again.
    _pane->setSearchOpen(!_pane->isSearchOpen());
    // Read back from the pane instead of negating a flag, so the button shows the state the pane
    // is really in.
    _header->setSearchVisible(_pane->isSearchOpen());
}

#include "moc_mobile_chat_conversation_page.cpp"
