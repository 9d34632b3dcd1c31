#pragma once

// The input area under the message list: the reply preview while a reply target is set,
// the attach button with its three kinds, the message field and the send button.
//
// It starts from the chat's saved draft, tells the other side while the user types (on
// at the first change, off 2 s after the last one or at once when the field is emptied),
// saves the text as the chat's draft 650 ms after the last change (or deletes the draft
// when the field is empty), sends with the send button or, when the user's preference
// says so, with Enter (Shift+Enter always breaks the line), and sends a picked file with
// the field's text as its caption.
//
// A pending draft save is written, not dropped, when the composer switches to another chat
// or closes, and a message that fails to send comes back into the field with its error.

#include "core/models/chat_models.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class AppState;
class FileDialogs;
class IconButton;
class Surface;
class TextField;
class TextLabel;

class MessageComposer : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kTypingIdleMs = 2000;
    static constexpr int kDraftDelayMs = 650;
    static constexpr int kTypingRepeatMs = 3000;

    MessageComposer(AppState &state, FileDialogs &dialogs, const ChatRoom &room,
                    QWidget *parent = nullptr);
    ~MessageComposer() override;

    void setKitClock(KitClock *clock);
    // Another chat: the previous one's typing ends and its pending draft is written; the
    // field takes the new chat's draft. The same chat with new data changes nothing.
    void setRoom(const ChatRoom &room);
    void setReplyTo(const std::optional<ChatMessage> &message);

    qint64 chatId() const { return _chatId; }
    TextField *field() const { return _field; }
    IconButton *attachButton() const { return _attach; }
    IconButton *sendButton() const { return _send; }
    QWidget *replyPreview() const;
    bool isUploading() const { return _uploading; }
    bool typingSent() const { return _typingSent; }

    // The field takes the focus, now and once the event that asked for it has been handled
    // (a closing menu gives the focus back to its button).
    void takeFocus() { _keepFocus(); }
    // What the send button does.
    QCoro::Task<void> send();
    // What a kind of the attach menu does: "image", "document" or "voice".
    QCoro::Task<void> pickAttachment(QString kind);

signals:
    void sent();
    void cancelReplyRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _onTextChanged();
    QString _startText(const ChatRoom &room) const;
    void _sendTyping(bool typing);
    void _repeatTypingLater();
    // A message or caption that did not go: back into the store for its chat, into this
    // composer when it still shows that chat, and its error in a snack bar.
    static void _keepUnsent(QPointer<MessageComposer> self, QPointer<QWidget> place,
                            AppState *state, qint64 chat, const QString &text,
                            const QString &error);
    void _scheduleDraftSave();
    void _flushDraft();
    void _fill(const QString &text);
    void _keepFocus();
    void _setUploading(bool uploading);
    void _openAttachMenu();
    void _retranslate();

    AppState &_state;
    FileDialogs &_dialogs;
    qint64 _chatId = 0;
    std::optional<ChatMessage> _replyTo;
    bool _typingSent = false;
    bool _uploading = false;
    bool _filling = false;
    // The chat the pending draft save belongs to.
    qint64 _draftChatId = 0;
    KitTimer _typingTimer{this};
    KitTimer _typingRepeat{this};
    KitTimer _draftTimer{this};

    Surface *_reply;
    TextLabel *_replySender;
    TextLabel *_replyPreview;
    IconButton *_replyClose;
    IconButton *_attach;
    TextField *_field;
    IconButton *_send;
};
