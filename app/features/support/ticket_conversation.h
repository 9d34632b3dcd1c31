#pragma once

// One ticket's conversation: its header, the messages the customer sees (own ones on the
// right), the attachment buttons, and the reply panel with an optional file, or the note
// that the ticket is closed. The reply being written belongs to this ticket: the screen
// keeps it per ticket (onDraftChanged) and hands it back when the ticket is shown again.

#include "core/api/api_client.h"
#include "core/models/support_models.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Button;
class FileDialogs;
class IconButton;
class QHBoxLayout;
class TextField;
class TextLabel;

struct ReplyDraft
{
    QString text;
    std::optional<ApiUpload> attachment;
};

class TicketConversation : public ThemedWidget
{
    Q_OBJECT
public:
    using ReplyHandler =
        std::function<QCoro::Task<void>(SupportTicket, QString, std::optional<ApiUpload>)>;

    TicketConversation(SupportTicket ticket, std::optional<qint64> userId, ReplyDraft draft,
                       FileDialogs &files, QWidget *parent = nullptr);

    ReplyHandler onReply;
    std::function<void(const SupportMessage &)> onOpenAttachment;
    std::function<void(const ReplyDraft &)> onDraftChanged;

    const SupportTicket &ticket() const { return _ticket; }
    ReplyDraft draft() const;
    bool isSending() const { return _sending; }
    // Whether the keyboard was in the conversation when the latest reply was sent.
    bool sentWithFocus() const { return _sentWithFocus; }

private:
    QWidget *_buildHeader();
    QWidget *_buildMessages();
    QWidget *_buildReplyPanel();
    QCoro::Task<void> _pickFile();
    QCoro::Task<void> _send();
    void _setAttachment(std::optional<ApiUpload> attachment);
    void _setSending(bool sending);
    void _draftChanged();

    SupportTicket _ticket;
    std::optional<qint64> _userId;
    FileDialogs &_files;
    std::optional<ApiUpload> _attachment;
    bool _sending = false;
    bool _sentWithFocus = false;
    TextField *_reply = nullptr;
    IconButton *_attach = nullptr;
    IconButton *_sendButton = nullptr;
    QWidget *_attachmentRow = nullptr;
    TextLabel *_attachmentName = nullptr;
};
