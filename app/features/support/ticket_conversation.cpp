/*
 * Builds one support ticket's page out of a copy of the ticket and keeps the reply being written.
 * The constructor lays out everything once: the header, a scrolling column of message bubbles,
 * then either the reply panel or the note that the ticket is closed. Each later change of text or
 * file goes through _draftChanged to onDraftChanged, so the owner can keep the draft. Sending runs
 * onReply as a coroutine and empties the draft only when that succeeds. The reply panel's pointers
 * stay null for a closed ticket, so the methods that share them check first.
 */
#include "features/support/ticket_conversation.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "features/support/support_rules.h"
#include "l10n/app_localizations.h"
#include "platform/file_dialogs.h"
#include "ui/button.h"
#include "ui/divider.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>

namespace {

// A panel in one colour with an optional 1 px border in the divider colour.
class Panel : public ThemedWidget
{
public:
    enum class Fill { surface, own };
    explicit Panel(Fill fill, bool rounded) : _fill(fill), _rounded(rounded) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at each paint, not stored, so a repaint after a theme change shows
        // the new ones.
        const ColorScheme &c = colors();
        QColor fill = c.surface;
        if (_fill == Fill::own) {
            // A theme may leave primaryContainer unset; the primary colour then fills own
            // messages.
            fill = c.primaryContainer.isValid() ? c.primaryContainer : c.primary;
        }
        if (_rounded) {
            p.setPen(QPen(theme().color(ColorRole::divider), 1));
            p.setBrush(fill);
            // A 1 px pen is centred on its path, so the path runs half a pixel inside the edge.
            // For a 100 px wide panel it goes from 0.5 to 99.5 and the stroke covers exactly 0 to
            // 100; without the inset half of the border would be cut off.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        } else {
            p.fillRect(rect(), fill);
        }
    }

private:
    Fill _fill;
    bool _rounded;
};

// A message: as wide as its longest line needs, at most 600 px and at most the space given.
// The body is measured from its laid-out lines, which its height and its paint share.
class Bubble : public Panel
{
public:
    static constexpr int kMaxWidth = 600;

    // All measuring below goes through layout(), so a column must be installed on the bubble
    // before anything asks for its size.
    Bubble(Fill fill, WrappedText *body) : Panel(fill, true), _body(body) {}

    QSize sizeHint() const override
    {
        // The width is settled first, because the height depends on how the text wraps at that
        // width.
        const int w = naturalWidth();
        return {w, heightForWidth(w)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

    int naturalWidth() const
    {
        const QMargins m = layout()->contentsMargins();
        // The space left for text at full width: with side margins of 12 and 12 this is 600 - 24 =
        // 576.
        const int limit = kMaxWidth - m.left() - m.right();
        int natural = _body->naturalWidth(limit);
        // A child such as the attachment button can need more room than the text. The layout's
        // minimum includes the margins, so they come off before comparing: a body of 100 and a
        // layout minimum of 184 give 160, and the bubble asks for 160 + 24 + 4 = 188. A body of
        // 576 would give 604 and is capped at 600, which still leaves it 576.
        natural = std::max(natural, layout()->minimumSize().width() - m.left() - m.right());
        // Narrower space is the layout's to give: it never hands out more than there is.
        return std::min(natural + m.left() + m.right() + 4, kMaxWidth);
    }

private:
    WrappedText *_body;
};

// The bubble's column. The bubble is aligned in the list, so it is never given more than
// it asks for: it is never measured wider either, as each width lays out the whole text
// (the list asks its rows' heights at its own width, and a layout asks a widget's layout
// rather than the widget).
class BubbleColumn : public QVBoxLayout
{
public:
    // Passing the bubble as parent installs this column as its layout, which is what Bubble's
    // measuring relies on.
    explicit BubbleColumn(Bubble *bubble) : QVBoxLayout(bubble), _bubble(bubble) {}
    int heightForWidth(int w) const override
    {
        // In a list 1000 px wide, a bubble that asks for 300 is measured at 300, the width it will
        // really get. A width below the natural one passes through unchanged, so the text wraps
        // and the height grows.
        return QVBoxLayout::heightForWidth(std::min(w, _bubble->naturalWidth()));
    }

private:
    Bubble *_bubble;
};

// The handler throws before it gives a task when its screen is gone; called inside a
// coroutine, that failure comes out of the task like any other.
QCoro::Task<void> runReply(TicketConversation::ReplyHandler handler, SupportTicket ticket,
                           QString text, std::optional<ApiUpload> attachment)
{
    // The parameters are taken by value and so live in this coroutine's frame. The handler and
    // what it captured therefore last until its task ends, even if the conversation is destroyed
    // meanwhile.
    QCoro::Task<void> replying = handler(std::move(ticket), std::move(text), std::move(attachment));
    co_await std::move(replying);
}

} // namespace

// Only the attachment is moved out of the draft here; its text is still needed once the field
// exists. The file dialogs are held by reference and must outlive this widget.
TicketConversation::TicketConversation(SupportTicket ticket, std::optional<qint64> userId,
                                       ReplyDraft draft, FileDialogs &files, QWidget *parent)
    : ThemedWidget(parent), _ticket(std::move(ticket)), _userId(userId), _files(files),
      _attachment(std::move(draft.attachment))
{
    setObjectName(QStringLiteral("support-conversation"));
    setProperty("ticketId", _ticket.id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addWidget(new Divider);
    column->addWidget(_buildMessages(), 1);
    if (_ticket.canReply()) {
        column->addWidget(_buildReplyPanel());
        // The callbacks are still empty during construction, so putting the draft back is not
        // reported as a change.
        _reply->setText(draft.text);
        // Looks redundant but is needed: the file is already stored, and this call brings the
        // attachment row's visibility and name in line with it.
        _setAttachment(_attachment);
    } else {
        auto *closed = new TextLabel(QStringLiteral("This ticket is closed."), TextRole::bodyMedium,
                                     ColorRole::mutedText);
        closed->setObjectName(QStringLiteral("support-ticket-closed"));
        closed->setAlignment(Qt::AlignCenter);
        closed->setContentsMargins(10, 14, 10, 14);
        column->addWidget(closed);
    }
}

// A closed ticket has no field, so its text is empty, while a file handed in with the draft is
// still returned.
ReplyDraft TicketConversation::draft() const
{
    return ReplyDraft{_reply ? _reply->text() : QString(), _attachment};
}

QWidget *TicketConversation::_buildHeader()
{
    auto *header = new Panel(Panel::Fill::surface, false);
    header->setObjectName(QStringLiteral("support-conversation-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *icon = new Icon(Support::statusIcon(_ticket.status), 24, ColorRole::onSurfaceVariant);
    icon->setObjectName(QStringLiteral("support-conversation-icon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new TextLabel(_ticket.subject, TextRole::titleMedium);
    title->setObjectName(QStringLiteral("support-conversation-subject"));
    title->setWeight(QFont::Black);
    title->setWordWrap(true);
    auto *subtitle = new TextLabel(Support::conversationSubtitle(_ticket), TextRole::bodyMedium,
                                   ColorRole::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("support-conversation-subtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return header;
}

// The bubbles are built once from the ticket given at construction, and nothing here adds to them
// later. Showing new messages takes a new conversation widget.
QWidget *TicketConversation::_buildMessages()
{
    auto *scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("support-messages"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 6);
    column->setSpacing(10);
    const QList<SupportMessage> messages = Support::visibleMessages(_ticket);
    for (const SupportMessage &m : messages) {
        const bool own = Support::isOwnMessage(m, _userId);
        auto *body = new WrappedText(m.body, TextRole::bodyMedium);
        body->setObjectName(QStringLiteral("support-message-body"));
        // The 24 is the sum of the bubble's left and right margins set below; change them
        // together, or the text's hint no longer fits the widest bubble.
        body->setHintLimit(Bubble::kMaxWidth - 24);
        auto *bubble = new Bubble(own ? Panel::Fill::own : Panel::Fill::surface, body);
        bubble->setObjectName(QStringLiteral("support-message-%1").arg(m.id));
        bubble->setProperty("own", own);
        bubble->setMaximumWidth(Bubble::kMaxWidth);
        auto *inner = new BubbleColumn(bubble);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->setSpacing(5);
        auto *sender = new TextLabel(m.senderName, TextRole::bodySmall);
        sender->setObjectName(QStringLiteral("support-message-sender"));
        sender->setFontSpec(12, QFont::DemiBold);
        inner->addWidget(sender);
        inner->addWidget(body);
        if (m.hasAttachment()) {
            inner->addSpacing(3);
            // The name is dereferenced without a test of its own, so hasAttachment() has to imply
            // that it is set.
            auto *open = new Button(*m.attachmentName, Button::Kind::outlined);
            open->setObjectName(QStringLiteral("support-attachment-%1").arg(m.id));
            open->setIcon(QStringLiteral("visibility"));
            open->setDense(true);
            // The loop variable refers into a list that ends with this method, so the click
            // handler needs its own copy. The callback is looked up at the click and can be
            // assigned after construction.
            const SupportMessage message = m;
            connect(open, &Button::clicked, this, [this, message] {
                if (onOpenAttachment) {
                    onOpenAttachment(message);
                }
            });
            inner->addWidget(open, 0, Qt::AlignLeft);
        }
        auto *time = new TextLabel(Support::shortDateTime(m.createdAt), TextRole::bodySmall);
        time->setObjectName(QStringLiteral("support-message-time"));
        time->setFontSpec(10);
        time->setColor(Theme::instance().data().app.brandGrey);
        inner->addWidget(time);
        // Hidden only once it is a child: shown while it had no parent, the label was a
        // window of its own for a moment and took the keyboard from the app's window.
        if (time->fullText().isEmpty()) {
            time->hide();
        }
        // An aligned item gets the width it asks for instead of the whole row, which keeps short
        // messages narrow.
        column->addWidget(bubble, 0, own ? Qt::AlignRight : Qt::AlignLeft);
    }
    // Takes the spare height, so a few messages stay at the top instead of spreading out.
    column->addStretch(1);
    scroll->setContent(content);
    return scroll;
}

QWidget *TicketConversation::_buildReplyPanel()
{
    auto *panel = new Panel(Panel::Fill::surface, false);
    panel->setObjectName(QStringLiteral("support-reply-panel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    // The row is not hidden here, even without a file; the constructor's call to _setAttachment
    // decides that once the panel is in place.
    _attachmentRow = new QWidget;
    _attachmentRow->setObjectName(QStringLiteral("support-reply-attachment"));
    auto *fileRow = new QHBoxLayout(_attachmentRow);
    fileRow->setContentsMargins(4, 0, 0, 0);
    fileRow->setSpacing(8);
    fileRow->addWidget(new Icon(QStringLiteral("attach_file"), 18, ColorRole::onSurfaceVariant));
    _attachmentName = new TextLabel(QString(), TextRole::bodyMedium);
    _attachmentName->setObjectName(QStringLiteral("support-reply-attachment-name"));
    _attachmentName->setElided(true);
    fileRow->addWidget(_attachmentName, 1);
    auto *drop = new IconButton(QStringLiteral("close"));
    drop->setObjectName(QStringLiteral("support-reply-attachment-drop"));
    drop->setToolTip(AppLocalizations::current().removeAttachment());
    drop->setButtonSize(IconButton::Size::small);
    connect(drop, &IconButton::clicked, this, [this] { _setAttachment(std::nullopt); });
    fileRow->addWidget(drop);
    column->addWidget(_attachmentRow);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    _attach = new IconButton(QStringLiteral("attach_file"));
    _attach->setObjectName(QStringLiteral("support-reply-attach"));
    _attach->setToolTip(QStringLiteral("Attach file"));
    // The returned task is dropped and the coroutine runs on by itself, so it has to report its
    // own failures.
    connect(_attach, &IconButton::clicked, this, [this] { _pickFile(); });
    // The field grows from one line to five; bottom alignment keeps the buttons beside its last
    // line.
    row->addWidget(_attach, 0, Qt::AlignBottom);
    _reply = new TextField;
    _reply->setObjectName(QStringLiteral("support-reply-field"));
    _reply->setHint(QStringLiteral("Reply to support"));
    _reply->setMultiLine(1, 5);
    _reply->setDense(true);
    connect(_reply, &TextField::textChanged, this, [this] { _draftChanged(); });
    row->addWidget(_reply, 1);
    row->addSpacing(8);
    _sendButton = new IconButton(QStringLiteral("send"), IconButton::Kind::filled);
    _sendButton->setObjectName(QStringLiteral("support-reply-send"));
    _sendButton->setToolTip(AppLocalizations::current().sendMessage());
    connect(_sendButton, &IconButton::clicked, this, [this] { _send(); });
    row->addWidget(_sendButton, 0, Qt::AlignBottom);
    column->addLayout(row);
    return panel;
}

// After construction the attachment changes only through here, which keeps the stored file, the
// visible row and the owner's draft in step.
void TicketConversation::_setAttachment(std::optional<ApiUpload> attachment)
{
    _attachment = std::move(attachment);
    if (_attachmentRow) {
        _attachmentRow->setVisible(_attachment.has_value());
        _attachmentName->setText(_attachment ? _attachment->filename : QString());
    }
    _draftChanged();
}

void TicketConversation::_draftChanged()
{
    // Without a field draft() would report an empty text, which could replace a kept one.
    if (onDraftChanged && _reply) {
        onDraftChanged(draft());
    }
}

void TicketConversation::_setSending(bool sending)
{
    _sending = sending;
    // The attach and send buttons are built together, so testing one covers both.
    if (_attach) {
        _attach->setEnabled(!sending);
        _sendButton->setBusy(sending);
        _sendButton->setEnabled(!sending);
    }
}

QCoro::Task<void> TicketConversation::_pickFile()
{
    QCoro::Task<std::optional<PickedFile>> picking =
        _files.openFile(QStringLiteral("Attach file"), {});
    // The widget can be destroyed while the dialog is open. That case is checked first, because
    // nothing of this object may be touched afterwards.
    const Outcome<std::optional<PickedFile>> picked = co_await attempt(this, std::move(picking));
    if (picked.gone()) {
        co_return;
    }
    if (picked.failed()) {
        OverlayHost::of(this)->showSnackBar(picked.error());
        co_return;
    }
    // An empty file is ignored without a message.
    const std::optional<PickedFile> &file = *picked;
    if (!file || file->bytes.isEmpty()) {
        // Also the way out when no file was chosen; a file attached earlier stays.
        co_return;
    }
    _setAttachment(ApiUpload{QStringLiteral("attachment"), file->name, file->bytes});
}

QCoro::Task<void> TicketConversation::_send()
{
    const QString text = _reply ? _reply->text().trimmed() : QString();
    // A file alone is not a reply.
    if (text.isEmpty() || _sending || !onReply) {
        // A second press during a send ends here as well, so the same reply does not go out twice.
        co_return;
    }
    // Before the field and the button rest, which takes the focus from them.
    QWidget *focused = QApplication::focusWidget();
    // False when the focus is elsewhere in the window or nowhere. The value is stored because the
    // focus may have moved by the time the owner asks.
    _sentWithFocus = focused && isAncestorOf(focused);
    _setSending(true);
    // Text, ticket and file are passed as copies, so the draft stays untouched while the outcome
    // is open.
    QCoro::Task<void> replying = runReply(onReply, _ticket, text, _attachment);
    const Outcome<void> sent = co_await attempt(this, std::move(replying));
    // The owner may have replaced this conversation during the send; then not even the buttons are
    // reset.
    if (sent.gone()) {
        co_return;
    }
    if (!sent) {
        // The text and the file stay for another try.
        OverlayHost::of(this)->showSnackBar(sent.error());
    } else {
        _reply->clear();
        // Reports the now empty draft, so the copy the owner keeps is emptied too.
        _setAttachment(std::nullopt);
    }
    // Reached after success and failure alike, otherwise a failed reply could not be tried again.
    _setSending(false);
}

#include "moc_ticket_conversation.cpp"
