/*
 * Shows one support ticket as a header, a scrolling column of messages and a reply composer.
 * Picking a priority or status, or pressing send, starts a coroutine that calls the handler given
 * to the constructor and reports or undoes a failure afterwards. The ticket is a copy replaced
 * through setTicket, which redraws header and messages. Unsent text, the internal switch and the
 * sending state live in the shared drafts object, keyed by ticket id, so its signals are filtered
 * by id. Either coroutine can outlive the widget, so what follows an await must first make sure
 * the widget still exists.
 */
#include "features/admin/admin_ticket_detail.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_rules.h"
#include "ui/card.h"
#include "ui/divider.h"
#include "ui/dropdown_field.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/status_pill.h"
#include "ui/surface.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLoggingCategory>
#include <QResizeEvent>

namespace {

Q_LOGGING_CATEGORY(lcTicket, "varnel.admin.support")

constexpr int kOneRowMinWidth = 720;
constexpr int kPadding = 16;
constexpr int kGap = 8;
// The two drop-down widths count only in the one-row layout; in two rows the drop-downs split the
// width instead.
constexpr int kPriorityWidth = 150;
constexpr int kStatusWidth = 190;
constexpr int kMessageMaxWidth = 620;

// The header's pieces placed by hand: one row from 720 px, else the drop-downs in a second
// row sharing the width.
class TicketHeader : public Surface
{
public:
    // The arrow may be null, but the tile and both drop-downs are used unchecked by _place(). All
    // pieces become children of the header, which then owns them.
    TicketHeader(QWidget *back, QWidget *tile, QWidget *priority, QWidget *status)
        : Surface(ColorRole::surface), _back(back), _tile(tile), _priority(priority),
          _status(status)
    {
        setObjectName(QStringLiteral("admin-ticket-header"));
        for (QWidget *w : {back, tile, priority, status}) {
            if (w) {
                w->setParent(this);
            }
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool oneRow() const { return width() >= kOneRowMinWidth; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same code that places, so the announced height cannot drift from the real
    // layout.
    int heightForWidth(int w) const override { return _place(w, false); }
    QSize sizeHint() const override { return {kOneRowMinWidth, _place(kOneRowMinWidth, false)}; }
    QSize minimumSizeHint() const override { return {200, 0}; }

    // Places the pieces again for the current width.
    void relayout()
    {
        // Places first, then fixes the height if it differs. A changed height brings another
        // resize event and so a second pass, which finds the height equal and stops; without the
        // comparison the two would keep calling each other.
        _place(width(), true);
        const int h = _place(width(), false);
        if (height() != h) {
            setFixedHeight(h);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        Surface::resizeEvent(event);
        relayout();
    }

private:
    // Works out the layout for width w and returns the height it needs, paddings included. The
    // pieces move only when apply is true, so the size queries can call it for widths the header
    // does not have. Both branches must compute the height outside their apply blocks.
    int _place(int w, bool apply) const
    {
        // isHidden() asks about the arrow itself. isVisible() would also be false while the window
        // is not shown yet, and the header would then be measured without its arrow.
        QWidget *const back = _back && !_back->isHidden() ? _back : nullptr;
        const int fieldHeight = _priority->sizeHint().height();
        const int backWidth = back ? back->sizeHint().width() : 0;
        const int tileHeight = _tile->sizeHint().height();
        int x = kPadding;
        const int inner = w - 2 * kPadding;
        if (w >= kOneRowMinWidth) {
            const int rowHeight = std::max(fieldHeight, tileHeight);
            if (apply) {
                if (back) {
                    back->setGeometry(x, kPadding + (rowHeight - back->sizeHint().height()) / 2,
                                      backWidth, back->sizeHint().height());
                    x += backWidth + kGap;
                }
                // The tile takes what is left, with 12 px before the drop-downs. At w = 720
                // without an arrow, x is 16 and the tile gets 720 - 16 - 16 - 150 - 8 - 190 - 12 =
                // 328 px, ending at 344; the priority starts at 356 and the status at 514, ending
                // at 704, one padding from the edge.
                const int tileWidth = w - kPadding - x - kPriorityWidth - kGap - kStatusWidth - 12;
                _tile->setGeometry(x, kPadding + (rowHeight - tileHeight) / 2, tileWidth,
                                   tileHeight);
                const int fy = kPadding + (rowHeight - fieldHeight) / 2;
                const int px = w - kPadding - kStatusWidth - kGap - kPriorityWidth;
                _priority->setGeometry(px, fy, kPriorityWidth, fieldHeight);
                _status->setGeometry(px + kPriorityWidth + kGap, fy, kStatusWidth, fieldHeight);
            }
            return rowHeight + 2 * kPadding;
        }
        // In two rows the drop-downs no longer stand beside the tile, so the first row is as tall
        // as the taller of tile and arrow.
        const int firstHeight = std::max(tileHeight, back ? back->sizeHint().height() : 0);
        if (apply) {
            if (back) {
                back->setGeometry(x, kPadding + (firstHeight - back->sizeHint().height()) / 2,
                                  backWidth, back->sizeHint().height());
                x += backWidth + kGap;
            }
            _tile->setGeometry(x, kPadding + (firstHeight - tileHeight) / 2, w - kPadding - x,
                               tileHeight);
            const int y = kPadding + firstHeight + kGap;
            const int half = (inner - kGap) / 2;
            _priority->setGeometry(kPadding, y, half, fieldHeight);
            // The status takes the remainder rather than half, so an odd pixel is not lost at the
            // right edge. At w = 401, inner is 369, the priority gets 180 and the status 369 - 180
            // - 8 = 181.
            _status->setGeometry(kPadding + half + kGap, y, inner - half - kGap, fieldHeight);
        }
        return firstHeight + kGap + fieldHeight + 2 * kPadding;
    }

    QWidget *_back;
    QWidget *_tile;
    QWidget *_priority;
    QWidget *_status;
};

// Builds one message as a card inside a full-width row. Side and colour both follow from the
// placement, which the admin rules decide from the message and the staff id. The row is returned
// without a parent, so the caller has to put it into a layout.
QWidget *messageBox(const SupportMessage &message, std::optional<qint64> staffId)
{
    const Admin::MessagePlacement placement = Admin::messagePlacement(message, staffId);
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-ticket-message"));
    card->setProperty("messageId", message.id);
    card->setProperty("placement", int(placement));
    card->setBorderVisible(true);
    // There is no default, so a placement added later keeps the card's own colour until it gets a
    // case here.
    switch (placement) {
    case Admin::MessagePlacement::rightTertiary:
        card->setColorRole(ColorRole::tertiaryContainer);
        break;
    case Admin::MessagePlacement::rightPrimary:
        card->setColorRole(ColorRole::primaryContainer);
        break;
    case Admin::MessagePlacement::leftSurface:
        card->setColorRole(ColorRole::surface);
        break;
    }
    card->setMaximumWidth(kMessageMaxWidth);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(5);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *sender = new TextLabel(message.senderName, TextRole::bodySmall, ColorRole::mutedText);
    sender->setObjectName(QStringLiteral("admin-ticket-sender"));
    sender->setWeight(QFont::Bold);
    first->addWidget(sender);
    if (message.isInternal) {
        auto *chip = new TinyChip(QStringLiteral("Internal note"), QStringLiteral("lock"));
        chip->setObjectName(QStringLiteral("admin-ticket-internal-chip"));
        first->addWidget(chip);
    }
    first->addStretch(1);
    v->addLayout(first);
    // Laid out once per width however long the customer's text is, and selectable.
    auto *body = new WrappedText(message.body, TextRole::bodyMedium);
    body->setObjectName(QStringLiteral("admin-ticket-body"));
    // The 24 px are the card's left and right margins of 12 each: text of up to 596 px fills a
    // card of 620.
    body->setHintLimit(kMessageMaxWidth - 24);
    v->addWidget(body);

    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The stretch goes before the card to push it right and after it to push it left. Card and
    // stretch share the row 3 to 1 until the card reaches its maximum width, and the stretch takes
    // the rest.
    if (placement != Admin::MessagePlacement::leftSurface) {
        h->addStretch(1);
    }
    h->addWidget(card, 3);
    if (placement == Admin::MessagePlacement::leftSurface) {
        h->addStretch(1);
    }
    return row;
}

// A handler throws before it gives a task when its tab is gone; called inside a coroutine,
// that failure comes out of the task like any other.
template <class Handler, class... Args>
QCoro::Task<SupportTicket> runHandler(Handler handler, Args... args)
{
    // Handler and arguments are parameters by value, so they live in this coroutine's frame until
    // the awaited task ends. The detail's own handler member may be destroyed while the request
    // runs, and a lambda that is itself a coroutine needs its captures to last that long.
    QCoro::Task<SupportTicket> update = handler(std::move(args)...);
    co_return co_await std::move(update);
}

} // namespace

// The drafts are kept by reference and must outlive this widget. The signals are connected before
// the first _showTicket() and _showDraft(), so the handlers below also have to cope with values
// set by code rather than by the user.
AdminTicketDetail::AdminTicketDetail(SupportTicket ticket, std::optional<qint64> staffId,
                                     Admin::TicketDrafts &drafts, UpdateHandler onUpdate,
                                     ReplyHandler onReply, std::function<void()> onBack,
                                     QWidget *parent)
    : QWidget(parent), _ticket(std::move(ticket)), _staffId(staffId), _drafts(drafts),
      _onUpdate(std::move(onUpdate)), _onReply(std::move(onReply)), _onBack(std::move(onBack)),
      _statusIcon(new Icon({}, 26)), _subject(new TextLabel({}, TextRole::titleMedium)),
      _line(new TextLabel({}, TextRole::bodyMedium, ColorRole::mutedText)),
      _priority(new DropdownField(QStringLiteral("Priority"))),
      _status(new DropdownField(QStringLiteral("Status"))), _scroll(new ScrollArea),
      _internal(new Switch), _composer(new TextField),
      _send(new IconButton(QStringLiteral("send"), IconButton::Kind::filled))
{
    setObjectName(QStringLiteral("admin-ticket-detail"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Shown while the detail has a page of its own to leave (the narrow window's).
    auto *back = new IconButton(QStringLiteral("arrow_back"));
    back->setObjectName(QStringLiteral("admin-ticket-back"));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &IconButton::clicked, this, [this] {
        if (_onBack) {
            _onBack();
        }
    });
    _back = back;
    auto *tile = new QWidget;
    auto *th = new QHBoxLayout(tile);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(12);
    _statusIcon->setObjectName(QStringLiteral("admin-ticket-status-icon"));
    th->addWidget(_statusIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _subject->setObjectName(QStringLiteral("admin-ticket-subject"));
    _subject->setWeight(QFont::Bold);
    _subject->setElided(true);
    _line->setObjectName(QStringLiteral("admin-ticket-line"));
    _line->setElided(true);
    texts->addWidget(_subject);
    texts->addWidget(_line);
    th->addLayout(texts, 1);
    _priority->setObjectName(QStringLiteral("admin-ticket-priority"));
    _priority->setOptions(humanizedOptions(Admin::ticketPriorities()));
    _status->setObjectName(QStringLiteral("admin-ticket-status"));
    _status->setOptions(humanizedOptions(Admin::ticketStatuses()));
    _header = new TicketHeader(back, tile, _priority, _status);
    // Only after the header has taken the arrow as its child: shown without a parent, it would
    // open as a window of its own.
    back->setVisible(bool(_onBack));
    root->addWidget(_header);
    root->addWidget(new Divider);

    _scroll->setObjectName(QStringLiteral("admin-ticket-messages"));
    root->addWidget(_scroll, 1);

    auto *composer = new Surface(ColorRole::surface);
    composer->setObjectName(QStringLiteral("admin-ticket-composer"));
    // Kept so that send() can hold the snack bars above the composer.
    _composerPanel = composer;
    auto *cv = new QVBoxLayout(composer);
    cv->setContentsMargins(kPadding, 8, kPadding, 12);
    cv->setSpacing(6);
    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(0);
    switchTexts->addWidget(new TextLabel(QStringLiteral("Internal note"), TextRole::bodyMedium));
    switchTexts->addWidget(new TextLabel(QStringLiteral("Hidden from the customer"),
                                         TextRole::bodySmall, ColorRole::mutedText));
    switchRow->addLayout(switchTexts, 1);
    _internal->setObjectName(QStringLiteral("admin-ticket-internal"));
    _internal->setAccessibleName(QStringLiteral("Internal note"));
    switchRow->addWidget(_internal, 0, Qt::AlignVCenter);
    cv->addLayout(switchRow);
    auto *sendRow = new QHBoxLayout;
    sendRow->setSpacing(kGap);
    _composer->setObjectName(QStringLiteral("admin-ticket-composer-field"));
    _composer->setMultiLine(1, 5);
    _composer->setDense(true);
    sendRow->addWidget(_composer, 1);
    _send->setObjectName(QStringLiteral("admin-ticket-send"));
    _send->setToolTip(QStringLiteral("Send"));
    sendRow->addWidget(_send, 0, Qt::AlignBottom);
    cv->addLayout(sendRow);
    root->addWidget(composer);

    connect(_priority, &DropdownField::valueChanged, this, [this](const QString &value) {
        // _showTicket() and a refused change also set this value from code. It then equals the
        // ticket's own, so the comparison keeps a mere redraw from sending an update.
        if (!value.isEmpty() && value != _ticket.priority) {
            _change(QStringLiteral("priority"), value);
        }
    });
    connect(_status, &DropdownField::valueChanged, this, [this](const QString &value) {
        if (!value.isEmpty() && value != _ticket.status) {
            _change(QStringLiteral("status"), value);
        }
    });
    connect(_composer, &TextField::textChanged, this, [this](const QString &text) {
        // While _showDraft() fills the composer, its changes are not the user's and must not be
        // written back to the drafts.
        if (!_showingDraft) {
            _drafts.setText(_ticket.id, text);
        }
    });
    connect(_internal, &Switch::toggled, this, [this](bool on) {
        if (!_showingDraft) {
            _drafts.setInternal(_ticket.id, on);
        }
        // Outside the guard, since the hint has to match the switch whoever moved it.
        _updateHint();
    });
    connect(_send, &IconButton::clicked, this, [this] { send(); });
    // The drafts serve many tickets, so signals about another id are ignored.
    connect(&_drafts, &Admin::TicketDrafts::sendingChanged, this, [this](qint64 id) {
        if (id == _ticket.id) {
            _updateSending();
        }
    });
    connect(&_drafts, &Admin::TicketDrafts::textReset, this, [this](qint64 id) {
        if (id == _ticket.id) {
            _showDraft();
        }
    });

    _showTicket();
    _showDraft();
}

// An empty function hides the arrow, and the tile then takes over its room.
void AdminTicketDetail::setOnBack(std::function<void()> onBack)
{
    _onBack = std::move(onBack);
    _back->setVisible(bool(_onBack));
    // The header places its pieces by hand: again, with or without the arrow.
    static_cast<TicketHeader *>(_header)->relayout();
}

bool AdminTicketDetail::isOneRowHeader() const
{
    // The cast holds because the constructor puts nothing but a TicketHeader into _header.
    return static_cast<TicketHeader *>(_header)->oneRow();
}

// With the same id only the header and messages are redrawn, and the composer is left alone, so a
// refresh does not disturb someone typing. Another id also loads that ticket's draft.
void AdminTicketDetail::setTicket(const SupportTicket &ticket)
{
    const bool other = ticket.id != _ticket.id;
    // Must come before _showTicket(): the drop-down handlers compare against _ticket, and with the
    // old one in place a new priority would look like a user's choice and be sent.
    _ticket = ticket;
    _showTicket();
    if (other) {
        _showDraft();
    }
}

// Rebuilds the whole message column from _ticket instead of comparing it with the old one.
void AdminTicketDetail::_showTicket()
{
    _statusIcon->setName(Admin::supportStatusIcon(_ticket.status));
    _subject->setText(_ticket.subject);
    _line->setText(Admin::ticketHeaderLine(_ticket));
    _priority->setValue(_ticket.priority);
    _status->setValue(_ticket.status);

    auto *column = new QWidget;
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    v->setSpacing(10);
    for (const SupportMessage &m : _ticket.messages) {
        v->addWidget(messageBox(m, _staffId));
    }
    v->addStretch(1);
    QWidget *old = _scroll->takeWidget();
    if (old) {
        // Deleted from the event loop rather than at once, in case one of the old column's widgets
        // is still handling an event.
        old->deleteLater();
    }
    _scroll->setContent(column);
    _updateSending();
}

// Fills the composer from the stored draft of the current ticket. The flag is raised around both
// setters, because each may emit a change signal.
void AdminTicketDetail::_showDraft()
{
    const Admin::TicketDrafts::Draft draft = _drafts.draft(_ticket.id);
    _showingDraft = true;
    if (_composer->text() != draft.text) {
        _composer->setText(draft.text);
    }
    _internal->setChecked(draft.internal);
    _showingDraft = false;
    // Called directly as well, because a switch that already had the right state reports no
    // toggle, for instance on the first showing.
    _updateHint();
    _updateSending();
}

void AdminTicketDetail::_updateHint()
{
    _composer->setHint(_internal->isChecked() ? QStringLiteral("Add an internal note")
                                              : QStringLiteral("Reply to the customer"));
}

void AdminTicketDetail::_updateSending()
{
    // The state is read from the drafts rather than kept here, so a detail opened again during a
    // send still shows its button as busy.
    _send->setBusy(_drafts.isSending(_ticket.id));
}

// Sends the composer's text as a reply or an internal note. Ticket, text and switch are copied
// before the await, because the detail may show another ticket or be gone when the answer arrives.
QCoro::Task<void> AdminTicketDetail::send()
{
    // The drafts belong to the tab and outlive a narrow ticket page closed meanwhile.
    QPointer<Admin::TicketDrafts> drafts(&_drafts);
    const SupportTicket ticket = _ticket;
    const QString text = _composer->text().trimmed();
    // Text of nothing but spaces counts as empty, and a ticket has at most one reply under way.
    if (text.isEmpty() || _drafts.isSending(ticket.id)) {
        co_return;
    }
    const bool internal = _internal->isChecked();
    // The send button is disabled while the reply goes out: the keyboard stays in the reply
    // field instead of moving on to whatever comes next in the window.
    QWidget *focused = QApplication::focusWidget();
    // Has to happen before setSending(), whose signal makes the button busy: Qt moves the focus on
    // by itself once the focused widget is disabled.
    if (focused && (focused == _send || _composer->isAncestorOf(focused))) {
        _composer->setFocus(Qt::OtherFocusReason);
    }
    drafts->setSending(ticket.id, true);
    QCoro::Task<SupportTicket> update = runHandler(_onReply, ticket, text, internal);
    const Outcome<SupportTicket> updated = co_await attempt(this, std::move(update));
    // Checked apart from the widget, since the drafts may still be there when the detail is not.
    // They are reached through the local pointer here, because the member goes away with the
    // widget.
    if (drafts) {
        if (!updated.failed()) {
            drafts->sent(ticket.id, text);
        }
        // Cleared after success and failure alike; left set, it would make the check at the top of
        // send() turn away every later reply to this ticket.
        drafts->setSending(ticket.id, false);
    }
    // gone() is asked first, as everything below uses this widget.
    if (!updated.gone() && updated.failed()) {
        // Above the composer, as the chat's: never over the text the reply keeps.
        if (isVisible()) {
            OverlayHost::of(this)->keepSnackBarsAbove(_composerPanel);
        }
        showAdminSnack(this, updated.error());
    }
}

// Sends a single field's new value. On success nothing is set here, and _ticket keeps its old
// value until setTicket() brings the new one.
QCoro::Task<void> AdminTicketDetail::_change(QString field, QString value)
{
    const SupportTicket ticket = _ticket;
    QCoro::Task<SupportTicket> update =
        runHandler(_onUpdate, ticket, Admin::ticketFieldBody(field, value));
    const Outcome<SupportTicket> updated = co_await attempt(this, std::move(update));
    if (updated.failed()) {
        // Uses no member, so it may run before the check for a widget that is gone.
        qCInfo(lcTicket) << "A ticket change was refused:" << updated.error();
    }
    // The order matters: _ticket may be read only once gone() has ruled out a destroyed widget. If
    // another ticket is shown by now, its drop-downs already hold its own values and the refusal
    // does not concern them.
    if (updated.gone() || !updated.failed() || _ticket.id != ticket.id) {
        co_return;
    }
    // The drop-down goes back to what the ticket holds.
    _priority->setValue(_ticket.priority);
    _status->setValue(_ticket.status);
}

#include "moc_admin_ticket_detail.cpp"
