/*
 * Runs the text entry of one chat at a time: a reply strip, an attach button, a growing field and
 * a send button. A change in the field goes to the state's store at once, starts or ends the
 * typing signal and arms a delayed draft save. Sending empties the field first and then awaits the
 * request; a failure puts the text back into the store and, if the chat is still shown, into the
 * field. Code after an await reaches the composer only through a QPointer, as it may have been
 * destroyed meanwhile. Switching chats or closing flushes a pending draft.
 */
#include "features/chat/message_composer.h"

#include "base/errors.h"
#include "base/preview_line.h"
#include "base/tasks.h"
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_log.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace {

// A room without a draft and a draft without a body both give an empty string, so the field simply
// starts empty.
QString draftBody(const ChatRoom &room)
{
    return room.draft ? room.draft->body.value_or(QString()) : QString();
}

// The kinds are the ids of the attach menu's items. One without a case here, such as "document",
// gets an empty list, so no name patterns are passed to the dialog.
QList<FileFilter> filtersFor(const QString &kind)
{
    if (kind == QLatin1String("image")) {
        return {{AppLocalizations::current().fileTypeImages(),
                 {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                  QStringLiteral("*.gif"), QStringLiteral("*.webp"), QStringLiteral("*.bmp")}}};
    }
    if (kind == QLatin1String("voice")) {
        return {{AppLocalizations::current().fileTypeAudio(),
                 {QStringLiteral("*.mp3"), QStringLiteral("*.m4a"), QStringLiteral("*.ogg"),
                  QStringLiteral("*.opus"), QStringLiteral("*.wav"), QStringLiteral("*.aac")}}};
    }
    return {};
}

} // namespace

MessageComposer::MessageComposer(AppState &state, FileDialogs &dialogs, const ChatRoom &room,
                                 QWidget *parent)
    : ThemedWidget(parent), _state(state), _dialogs(dialogs), _chatId(room.id)
{
    setObjectName(QStringLiteral("message-composer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    _reply = new Surface(ColorRole::surfaceContainerHigh);
    _reply->setObjectName(QStringLiteral("composer-reply"));
    _reply->setRadius(8);
    auto *replyLine = new QHBoxLayout(_reply);
    replyLine->setContentsMargins(9, 9, 9, 9);
    replyLine->setSpacing(8);
    auto *bar = new Surface;
    bar->setColors(Theme::instance().data().app.brand, Theme::instance().data().app.brand);
    bar->setRadius(1);
    bar->setFixedSize(3, 34);
    replyLine->addWidget(bar);
    auto *replyTexts = new QVBoxLayout;
    replyTexts->setSpacing(2);
    _replySender = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::primary);
    _replySender->setFontSpec(12, QFont::Black);
    _replySender->setElided(true);
    _replyPreview = new TextLabel;
    _replyPreview->setObjectName(QStringLiteral("composer-reply-preview"));
    _replyPreview->setFontSpec(12);
    _replyPreview->setElided(true);
    replyTexts->addWidget(_replySender);
    replyTexts->addWidget(_replyPreview);
    // The texts take all the spare width, so a long sender or preview is elided instead of pushing
    // the close button out.
    replyLine->addLayout(replyTexts, 1);
    _replyClose = new IconButton(QStringLiteral("close"));
    _replyClose->setObjectName(QStringLiteral("composer-reply-cancel"));
    _replyClose->setIconSize(18);
    _replyClose->setButtonSize(IconButton::Size::small);
    connect(_replyClose, &IconButton::clicked, this, &MessageComposer::cancelReplyRequested);
    replyLine->addWidget(_replyClose, 0, Qt::AlignVCenter);
    // Hidden until setReplyTo is given a message.
    _reply->hide();
    column->addWidget(_reply);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    _attach = new IconButton(QStringLiteral("attach_file"));
    _attach->setObjectName(QStringLiteral("composer-attach"));
    _attach->setFixedSize(42, 42);
    _attach->setColor(Theme::instance().data().app.brandDeep);
    connect(_attach, &IconButton::clicked, this, &MessageComposer::_openAttachMenu);
    // Bottom alignment keeps both buttons beside the last line while the field grows from one line
    // to five.
    row->addWidget(_attach, 0, Qt::AlignBottom);
    row->addSpacing(6);
    _field = new TextField;
    _field->setObjectName(QStringLiteral("composer-field"));
    _field->setDense(true);
    _field->setMultiLine(1, 5);
    row->addWidget(_field, 1);
    row->addSpacing(8);
    _send = new IconButton(QStringLiteral("send"), IconButton::Kind::filled);
    _send->setObjectName(QStringLiteral("composer-send"));
    connect(_send, &IconButton::clicked, this, [this] { send(); });
    row->addWidget(_send, 0, Qt::AlignBottom);
    column->addLayout(row);

    // The draft goes in before the field is watched: it is not a change.
    _fill(_startText(room));
    connect(_field, &TextField::textChanged, this, &MessageComposer::_onTextChanged);
    // The key presses go to the inner editor, not to the field around it, so eventFilter has to
    // sit on the editor to see Enter first.
    _field->textEdit()->installEventFilter(this);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &MessageComposer::_retranslate);
    _retranslate();
}

MessageComposer::~MessageComposer()
{
    // No typing-stopped signal on closing; what was typed is kept as the draft.
    _typingTimer.stop();
    _typingRepeat.stop();
    // The child widgets are deleted only after this body, in the base class's destructor, so the
    // field's text can still be read here.
    _flushDraft();
}

// The three timers go onto the same clock together, so that the idle delay, the typing repeat and
// the draft delay stay in step with each other.
void MessageComposer::setKitClock(KitClock *clock)
{
    _typingTimer.setClock(clock);
    _typingRepeat.setClock(clock);
    _draftTimer.setClock(clock);
}

// An empty text in the store still counts as held: with "" there and "hello" as the server's
// draft, the field starts empty. Only a chat with nothing in the store falls back to the draft.
QString MessageComposer::_startText(const ChatRoom &room) const
{
    // What this device still holds for the chat comes before the server's draft: it may not
    // have reached the server.
    return _state.chatComposerText(room.id).value_or(draftBody(room));
}

void MessageComposer::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _replyClose->setToolTip(l10n.cancelReply());
    _attach->setToolTip(l10n.attach());
    _send->setToolTip(l10n.sendMessage());
    _field->setHint(l10n.writePrivateMessage());
}

QWidget *MessageComposer::replyPreview() const
{
    return _reply;
}

// Binding the same chat again leaves the field alone, so a refreshed room does not overwrite what
// is being typed. For another chat the order matters: the typing signal and the draft still belong
// to the old one, and the flush reads the field and the reply, so both must be unchanged until it
// is done. The reply itself is not touched here.
void MessageComposer::setRoom(const ChatRoom &room)
{
    if (room.id == _chatId) {
        return;
    }
    _typingTimer.stop();
    _typingRepeat.stop();
    if (_typingSent) {
        runDetached(_state.sendTyping(_chatId, false), QStringLiteral("Typing failed"), lcChat());
    }
    _typingSent = false;
    _flushDraft();
    _chatId = room.id;
    _fill(_startText(room));
}

void MessageComposer::setReplyTo(const std::optional<ChatMessage> &message)
{
    _replyTo = message;
    _reply->setVisible(bool(message));
    if (message) {
        _replySender->setText(message->sender->name);
        _replyPreview->setText(PreviewLine::of(ChatHelpers::_messagePreview(&*message)));
    }
}

// Puts text in without it counting as typing: while _filling is set, _onTextChanged returns early,
// so there is no store update, typing signal or draft save. A caller that needs one of these does
// it itself, as _keepUnsent does.
void MessageComposer::_fill(const QString &text)
{
    _filling = true;
    _field->setText(text);
    // Typing goes on after what is there, as it would in the composer it was typed in.
    if (QTextEdit *edit = _field->textEdit()) {
        edit->moveCursor(QTextCursor::End);
    }
    _filling = false;
}

void MessageComposer::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Another composer of the chat may have been typed in meanwhile (the narrow window's
    // conversation page, before the window was widened again): the store holds that text.
    if (const std::optional<QString> typed = _state.chatComposerText(_chatId);
        typed && *typed != _field->text()) {
        _fill(*typed);
    }
}

// Sends only changes of state, so a run of key presses gives one "true" and its end one "false".
// Ending also stops both timers, whichever way the end came: idle delay, emptied field or sending.
void MessageComposer::_sendTyping(bool typing)
{
    if (typing == _typingSent) {
        return;
    }
    _typingSent = typing;
    if (!typing) {
        _typingTimer.stop();
        _typingRepeat.stop();
    } else {
        _repeatTypingLater();
    }
    runDetached(_state.sendTyping(_chatId, typing), QStringLiteral("Typing failed"), lcChat());
}

void MessageComposer::_repeatTypingLater()
{
    // The other side lets a typing signal expire after 4 s: while the typing goes on (the
    // idle delay has not ended it), it is said again.
    _typingRepeat.start(kTypingRepeatMs, [this] {
        if (!_typingSent) {
            return;
        }
        // Armed again from its own callback, which makes a chain that lasts until
        // _sendTyping(false) stops the timer.
        _repeatTypingLater();
        runDetached(_state.sendTyping(_chatId, true), QStringLiteral("Typing failed"), lcChat());
    });
}

void MessageComposer::_onTextChanged()
{
    if (_filling) {
        return;
    }
    _state.setChatComposerText(_chatId, _field->text());
    // Blank text counts as not typing: a field with only spaces ends the signal, though the spaces
    // still go to the store.
    if (!_field->text().trimmed().isEmpty()) {
        if (!_typingSent) {
            _sendTyping(true);
        }
        // Started anew at each change, so the idle delay counts from the last one.
        _typingTimer.start(kTypingIdleMs, [this] { _sendTyping(false); });
    } else {
        _sendTyping(false);
    }
    _scheduleDraftSave();
}

void MessageComposer::_scheduleDraftSave()
{
    // The chat is noted with the timer, so that the text is saved for the chat it was typed in.
    // The text and the reply are read only when the timer fires, which saves their latest state.
    _draftChatId = _chatId;
    _draftTimer.start(kDraftDelayMs, [this] {
        // Marks the save as done: _flushDraft goes by isActive and would otherwise save the same
        // text again.
        _draftTimer.stop();
        const qint64 chat = _draftChatId;
        const QString text = _field->text();
        if (!text.trimmed().isEmpty()) {
            const std::optional<qint64> replyId =
                _replyTo ? std::optional<qint64>(_replyTo->id) : std::nullopt;
            runDetached(_state.saveChatDraft(chat, text, replyId),
                        QStringLiteral("Save chat draft failed"), lcChat());
        } else {
            runDetached(_state.deleteChatDraft(chat), QStringLiteral("Delete chat draft failed"),
                        lcChat());
        }
    });
}

// Does a waiting save at once. Without one there is nothing to do: the last change is already
// saved, or nothing was typed. Blank text deletes the draft instead of storing spaces.
void MessageComposer::_flushDraft()
{
    if (!_draftTimer.isActive()) {
        return;
    }
    const qint64 chat = _draftChatId;
    const QString text = _field->text();
    _draftTimer.stop();
    if (!text.trimmed().isEmpty()) {
        const std::optional<qint64> replyId =
            _replyTo ? std::optional<qint64>(_replyTo->id) : std::nullopt;
        runDetached(_state.saveChatDraft(chat, text, replyId),
                    QStringLiteral("Save chat draft failed"), lcChat());
    } else {
        runDetached(_state.deleteChatDraft(chat), QStringLiteral("Delete chat draft failed"),
                    lcChat());
    }
}

void MessageComposer::_keepFocus()
{
    _field->focusEditor();
    QPointer<MessageComposer> self(this);
    // Focus is asked for again on the next turn of the event loop, in case an event still being
    // handled moves it away. A composer hidden by then leaves the focus where it is.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            self->_field->focusEditor();
        }
    });
}

QCoro::Task<void> MessageComposer::send()
{
    // The trimmed text is what is sent, but the untrimmed one is kept for a failure, so the user
    // gets back exactly what was typed.
    const QString original = _field->text();
    const QString text = original.trimmed();
    const qint64 chat = _chatId;
    if (text.isEmpty()) {
        co_return;
    }
    _sendTyping(false);
    _draftTimer.stop();
    _field->clear();
    _keepFocus();
    // Everything needed after the await is taken now: the composer may be gone by then or show
    // another chat, and the window is where an error can still be shown.
    QPointer<MessageComposer> self(this);
    QPointer<QWidget> place(window());
    AppState *state = &_state;
    const std::optional<qint64> replyId =
        _replyTo ? std::optional<qint64>(_replyTo->id) : std::nullopt;
    // Neither a failed nor a slow draft deletion holds the message back.
    runDetached(state->deleteChatDraft(chat), QStringLiteral("Delete chat draft failed"), lcChat());
    try {
        QCoro::Task<void> sending = state->sendMessage(chat, text, replyId);
        co_await std::move(sending);
    } catch (const ClientClosedError &) {
        // The store closes with its client (sign-out, the app quitting): nothing to keep it in.
        co_return;
    } catch (const std::exception &error) {
        _keepUnsent(self, place, state, chat, original, errorText(error));
        co_return;
    }
    if (self) {
        self->_keepFocus();
        emit self->sent();
    }
}

// Uses no member except through self, since it runs after an await that the composer may not have
// outlived.
void MessageComposer::_keepUnsent(QPointer<MessageComposer> self, QPointer<QWidget> place,
                                  AppState *state, qint64 chat, const QString &text,
                                  const QString &error)
{
    // The text is the chat's again, in the store, whether or not a composer shows the chat
    // now; what was typed there meanwhile stays after it.
    const QString typed = state->chatComposerText(chat).value_or(QString());
    // With "hello" failed and "next" typed since, the chat gets "hello", a line break and "next";
    // with only blanks typed since, just "hello".
    const QString kept = typed.trimmed().isEmpty() ? text : text + QLatin1Char('\n') + typed;
    state->setChatComposerText(chat, kept);
    if (self && self->_chatId == chat) {
        self->_fill(kept);
        // _fill does not count as a change, so the save is armed here. It also picks up the
        // current reply, which the direct save below goes without.
        self->_scheduleDraftSave();
    } else {
        runDetached(state->saveChatDraft(chat, kept), QStringLiteral("Save chat draft failed"),
                    lcChat());
    }
    QWidget *where = self ? static_cast<QWidget *>(self.data()) : place.data();
    if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr) {
        host->showSnackBar(error);
    }
}

void MessageComposer::_setUploading(bool uploading)
{
    _uploading = uploading;
    _attach->setBusy(uploading);
    _attach->setEnabled(!uploading);
    _send->setEnabled(!uploading);
}

void MessageComposer::_openAttachMenu()
{
    if (_uploading) {
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("composer-attach-menu"));
    // The first argument is the id that comes back through triggered and goes on as the
    // attachment's kind, to filtersFor and sendAttachment; only the second is translated.
    menu->addItem(QStringLiteral("image"), l10n.image(), QStringLiteral("image"));
    menu->addItem(QStringLiteral("document"), l10n.document(), QStringLiteral("description"));
    menu->addItem(QStringLiteral("voice"), l10n.voiceNote(), QStringLiteral("mic"));
    connect(menu, &PopupMenu::triggered, this,
            [this](const QString &kind) { pickAttachment(kind); });
    menu->popup(_attach);
}

// The kind is taken by value, so that it lives in the coroutine across both awaits.
QCoro::Task<void> MessageComposer::pickAttachment(QString kind)
{
    if (_uploading) {
        co_return;
    }
    QPointer<MessageComposer> self(this);
    AppState *state = &_state;
    QCoro::Task<std::optional<PickedFile>> picking =
        _dialogs.openFile(AppLocalizations::current().attach(), filtersFor(kind));
    std::optional<PickedFile> file;
    try {
        file = co_await std::move(picking);
    } catch (const std::exception &error) {
        if (self) {
            OverlayHost::of(self)->showSnackBar(errorText(error));
        }
        co_return;
    }
    if (!file || !self) {
        co_return;
    }
    if (file->bytes.isEmpty()) {
        // The server refuses an empty attachment; the user is told rather than left waiting.
        OverlayHost::of(self)->showSnackBar(AppLocalizations::current().emptyFileNotSent());
        co_return;
    }
    // Read after the dialog has closed, so the file goes to the chat shown then, not the one shown
    // when the menu was opened.
    const qint64 chat = _chatId;
    QPointer<QWidget> place(window());
    _setUploading(true);
    _sendTyping(false);
    const QString caption = _field->text();
    _draftTimer.stop();
    _field->clear();
    runDetached(state->deleteChatDraft(chat), QStringLiteral("Delete chat draft failed"), lcChat());
    try {
        const std::optional<qint64> replyId =
            _replyTo ? std::optional<qint64>(_replyTo->id) : std::nullopt;
        const QString trimmed = caption.trimmed();
        // A blank caption is sent as no body at all, not as an empty one.
        const std::optional<QString> body =
            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        ApiUpload upload{QStringLiteral("attachment"), file->name, file->bytes};
        QCoro::Task<void> sending =
            state->sendAttachment(chat, std::move(upload), body, kind, replyId);
        co_await std::move(sending);
        if (self) {
            emit self->sent();
        }
    } catch (const ClientClosedError &) {
        // The session ended while the file went: the store keeps the caption for the user's
        // next session, and the file, which it cannot keep, is named wherever the window is
        // now (the sign-in screen).
        QWidget *where = self ? static_cast<QWidget *>(self.data()) : place.data();
        if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr) {
            host->showSnackBar(AppLocalizations::current().fileNotSent().arg(file->name));
        }
    } catch (const std::exception &error) {
        // The caption is kept for the chat, as a failed message is.
        if (!caption.trimmed().isEmpty()) {
            _keepUnsent(self, place, state, chat, caption, errorText(error));
        } else {
            QWidget *where = self ? static_cast<QWidget *>(self.data()) : place.data();
            if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr) {
                host->showSnackBar(errorText(error));
            }
        }
    }
    // Success and both handled failures all come through here, so the buttons are enabled again
    // each time. The returns above happen before the upload state is set.
    if (self) {
        self->_setUploading(false);
    }
}

bool MessageComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field->textEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The main Enter key only; the keypad's Enter always breaks the line.
        if (key->key() == Qt::Key_Return && !key->isAutoRepeat() &&
            !(key->modifiers() & Qt::ShiftModifier) && !(key->modifiers() & Qt::KeypadModifier) &&
            _state.preferences().enterIsSend) {
            // A QCoro task starts at once and runs on when its Task is dropped. Returning true
            // keeps the key from the editor, which would otherwise add a line break, also when the
            // field is blank and nothing is sent.
            send();
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

#include "moc_message_composer.cpp"
