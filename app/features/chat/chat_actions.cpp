/*
 * Carries out the actions on chats and messages, combining a dialog, a request to the store and an
 * edit of the local marks as each action needs. The longest path awaits the dialog's answer,
 * checks that the place still exists, sends the request through attempt(), which turns exceptions
 * into a bool, and edits the marks or shows a snack bar after success. runConfirmed() serves
 * actions that need just a request and a snack bar. chatHandlers() and messageHandlers() bind the
 * actions to a scope and start them without waiting for their end. The store is held by a raw
 * pointer, so it has to outlive a running action.
 */
#include "features/chat/chat_actions.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_log.h"
#include "l10n/app_localizations.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <memory>

namespace ChatActions {

namespace {

// Runs a store operation: true on success; a failure is logged, never shown. An action the
// server accepted is a success even when only the list reload after it failed.
QCoro::Task<bool> attempt(QCoro::Task<void> task, QString label)
{
    // A QCoro task stores an exception thrown inside it and rethrows it where it is awaited, so
    // the await has to stand inside this try block.
    try {
        co_await std::move(task);
    } catch (const RefreshAfterActionError &error) {
        // Falls through to the final co_return true. Handlers are tried in order, so this specific
        // one stands ahead of the general one, which reports a failure.
        qCDebug(lcChat).noquote() << label
                                  << "done; the reload after it failed:" << errorText(error);
    } catch (const std::exception &error) {
        qCDebug(lcChat).noquote() << label << "failed:" << errorText(error);
        co_return false;
    }
    co_return true;
}

// Takes a QPointer so that callers can use it after a wait without a check of their own: once the
// widget is destroyed the pointer reads as null and the text is dropped.
void snack(const QPointer<QWidget> &place, const QString &text)
{
    if (place) {
        OverlayHost::of(place)->showSnackBar(text);
    }
}

// Gives no id both without a store and with nobody signed in. The delete dialogs receive this
// value along with the messages to be deleted.
std::optional<qint64> signedInUserId(const AppState *state)
{
    return state && state->user() ? std::optional<qint64>(state->user()->id) : std::nullopt;
}

// A confirmation with Cancel (false) and a filled confirm button (true); dismissing it
// counts as cancel.
QCoro::Task<bool> confirm(QPointer<QWidget> place, QString objectName, QString title, QString text,
                          QString confirmLabel)
{
    // Callers may pass a place that is already gone; they get the same answer as for a cancel, and
    // no dialog is created.
    if (!place) {
        co_return false;
    }
    auto *card = new DialogCard(title);
    card->setObjectName(objectName);
    card->setMessage(text);
    // The button names derive from the dialog's name: "block-dialog" yields "block-dialog-cancel"
    // and "block-dialog-confirm", so names stay distinct as long as each dialog has its own.
    card->addCancelAction(AppLocalizations::current().cancel())
        ->setObjectName(objectName + QStringLiteral("-cancel"));
    Button *ok = card->addAction(confirmLabel, Button::Kind::filled, true);
    ok->setObjectName(objectName + QStringLiteral("-confirm"));
    ok->setDestructive(true);
    OverlayEntry *entry = OverlayHost::of(place)->showDialog(card);
    QCoro::Task<QVariant> result = entry->result();
    const QVariant answer = co_await std::move(result);
    // An invalid QVariant converts to false, so a dialog that ends without a value never counts as
    // agreement.
    co_return answer.toBool();
}

// A chat operation without a dialog: the snack bar follows its success.
QCoro::Task<bool> runConfirmed(ChatActionScope scope, QCoro::Task<void> task, QString success,
                               QString label)
{
    // The request is already under way here, because a QCoro coroutine starts when it is called
    // and the caller built the task as an argument. This function waits for its end and judges it.
    QCoro::Task<bool> running = attempt(std::move(task), std::move(label));
    const bool ok = co_await std::move(running);
    // An empty success text means that the action ends silently, as archiving and moving to the
    // inbox do.
    if (ok && !success.isEmpty()) {
        snack(scope.place, success);
    }
    co_return ok;
}

// Starts an action of a menu entry and reports its end to `after` while the place exists.
QCoro::Task<void> startAction(QCoro::Task<bool> task, QPointer<QWidget> place,
                              AfterChatAction after, ChatAction action)
{
    const bool done = co_await std::move(task);
    // Both are tested after the wait: `after` may be an empty std::function, which would throw
    // when called, and the place may have been destroyed while the action ran.
    if (after && place) {
        after(action, done);
    }
}

// What the report dialog has chosen and whether its report went out.
struct Report
{
    // Follows the dropdown; the Submit handler reads it when the button is pressed.
    QString reason;
    bool sent = false;
};

// Waits for a report sent by the dialog's Submit button and settles the dialog. The dialog and its
// button come as QPointers because the user may close the dialog before the request ends; the
// shared report keeps its storage alive for that case too.
QCoro::Task<void> submitReport(QCoro::Task<void> request, QPointer<DialogCard> dialog,
                               QPointer<Button> button, QPointer<QWidget> place,
                               std::shared_ptr<Report> report)
{
    QCoro::Task<bool> sending = attempt(std::move(request), QStringLiteral("Report user"));
    const bool ok = co_await std::move(sending);
    if (!ok) {
        // The dialog stays with its choices, to submit again or cancel.
        if (button) {
            // Undoes the disabling done by the Submit handler, without which a failed report could
            // not be sent again.
            button->setEnabled(true);
        }
        co_return;
    }
    // Set before the close, because closing ends the wait in _showReportDialog(), which then
    // returns this flag.
    report->sent = true;
    if (dialog) {
        dialog->close(true);
    }
    snack(place, AppLocalizations::current().reportSubmittedForReview());
}

void copyText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. It must keep at least one entry, since the report dialog calls first() on it.
// _reportMessage() sends "Abusive messages" as a literal of its own, so a change of that wording
// has to be made in both places.
const QStringList &reportReasons()
{
    static const QStringList reasons{
        QStringLiteral("Fake load or scam"),
        QStringLiteral("Suspicious company"),
        QStringLiteral("Abusive messages"),
        QStringLiteral("Wrong freight details"),
        QStringLiteral("Other"),
    };
    return reasons;
}

// A message with id 42 whose preview reads "Hello" gives "Message #42: Hello". The id lets the
// message be identified even when the preview is not unique.
QString messageReportDetails(const ChatMessage &message)
{
    return QStringLiteral("Message #") + QString::number(message.id) + QStringLiteral(": ") +
           ChatHelpers::_messagePreview(&message);
}

// Builds the form, shows it and waits until it closes. Sending happens beside that wait: the
// Submit handler starts submitReport(), which closes the dialog on success, and both sides meet in
// the shared Report. The parameters are taken by value because a reference could dangle once the
// coroutine has suspended.
QCoro::Task<bool> _showReportDialog(ChatActionScope scope, ChatRoom room, UserProfile other)
{
    if (!scope.place || !scope.state) {
        co_return false;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new DialogCard(l10n.reportUserNamed(other.name));
    card->setObjectName(QStringLiteral("report-dialog"));
    auto *body = new QWidget;
    body->setFixedWidth(420);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *reason = new DropdownField(l10n.reason());
    reason->setObjectName(QStringLiteral("report-reason"));
    QList<DropdownField::Option> options;
    for (const QString &each : reportReasons()) {
        // The same string fills both fields of the option, so what the user reads is also what the
        // report carries.
        options.append({each, each, {}});
    }
    reason->setOptions(options);
    reason->setValue(reportReasons().first());
    auto *details = new TextField(l10n.details());
    details->setObjectName(QStringLiteral("report-details"));
    details->setMultiLine(4, 4);
    column->addWidget(reason);
    column->addWidget(details);
    card->setBody(body);
    ChatHelpers::_keepOnceChanged(card, details);
    // A changed reason stops the dialog from being dismissed, so the choice is not lost by
    // accident. The connection is made after the first reason was set above, so preselecting it
    // does not count as a change.
    QObject::connect(reason, &DropdownField::valueChanged, card, [card] {
        if (OverlayEntry *entry = OverlayEntry::of(card)) {
            entry->setDismissible(false);
        }
    });
    card->addCancelAction(l10n.cancel())->setObjectName(QStringLiteral("report-cancel"));
    Button *submit = card->addButton(l10n.submit(), Button::Kind::filled);
    submit->setObjectName(QStringLiteral("report-submit"));

    auto report = std::make_shared<Report>();
    // Has to be set by hand: the preselection above ran before the handler below was connected, so
    // an untouched dropdown would otherwise leave the reason empty.
    report->reason = reportReasons().first();
    QObject::connect(reason, &DropdownField::valueChanged, card, [report](const QString &value) {
        // An empty choice keeps the reason chosen before.
        if (!value.isEmpty()) {
            report->reason = value;
        }
    });
    const QPointer<QWidget> place = scope.place;
    AppState *state = scope.state;
    const qint64 chatId = room.id;
    const qint64 reportedId = other.id;
    // Copies the pointers and ids it needs, since the function's locals are not to be relied on
    // from a signal. With `card` as the context object the connection ends with the card, so the
    // handler cannot run on a destroyed one.
    QObject::connect(submit, &Button::clicked, card, [=] {
        // The button is disabled while its report is sent, so a double press sends one.
        submit->setEnabled(false);
        const QPointer<DialogCard> dialog(card);
        const QPointer<Button> button(submit);
        // Text and reason are read at the press, so another try after a failure sends what the
        // form holds by then.
        QCoro::Task<void> request =
            state->reportUser(chatId, details->text().trimmed(), report->reason, reportedId);
        submitReport(std::move(request), dialog, button, place, report);
    });
    OverlayEntry *entry = OverlayHost::of(scope.place)->showDialog(card);
    QCoro::Task<QVariant> result = entry->result();
    co_await std::move(result);
    // The dialog's own result is ignored; what counts is whether submitReport() saw the request
    // succeed before the dialog closed.
    co_return report->sent;
}

// Needs no check of the place up front, because confirm() answers false when there is none.
QCoro::Task<bool> _confirmBlock(ChatActionScope scope, UserProfile other)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    QCoro::Task<bool> asking = confirm(
        scope.place, QStringLiteral("block-dialog"), l10n.blockUserNamed(other.name),
        QStringLiteral("They will not be able to continue private chat with you."), l10n.block());
    const bool confirmed = co_await std::move(asking);
    // The place is tested again because the dialog may have stayed open for any length of time,
    // and the screen below it may have been destroyed meanwhile.
    if (!confirmed || !scope.place || !scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running =
        runConfirmed(scope, scope.state->blockUser(other.id),
                     AppLocalizations::current().userBlocked(), QStringLiteral("Block user"));
    co_return co_await std::move(running);
}

// Works without a place: the request is still sent, and just the snack bar is left out.
QCoro::Task<bool> _markUnread(ChatActionScope scope, ChatRoom room)
{
    if (!scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running =
        runConfirmed(scope, scope.state->markUnread(room.id),
                     AppLocalizations::current().chatMarkedUnread(), QStringLiteral("Mark unread"));
    co_return co_await std::move(running);
}

// The target state comes from the given copy of the room, not from the store. With isPinned false
// in that copy, each run asks for true, so repeating the same handler does not flip back and
// forth.
QCoro::Task<bool> _togglePinChat(ChatActionScope scope, ChatRoom room)
{
    if (!scope.state) {
        co_return false;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool pin = !room.isPinned;
    QCoro::Task<bool> running =
        runConfirmed(scope, scope.state->pinChat(room.id, pin),
                     pin ? l10n.chatPinned() : l10n.chatUnpinned(), QStringLiteral("Pin chat"));
    co_return co_await std::move(running);
}

QCoro::Task<bool> _toggleMuteChat(ChatActionScope scope, ChatRoom room)
{
    if (!scope.state) {
        co_return false;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool mute = !room.isMuted;
    QCoro::Task<bool> running =
        runConfirmed(scope, scope.state->muteChat(room.id, mute),
                     mute ? l10n.notificationsMutedForChat() : l10n.notificationsUnmuted(),
                     QStringLiteral("Mute chat"));
    co_return co_await std::move(running);
}

// Uses attempt() and not runConfirmed(), because the marks have to be edited between the request's
// success and the snack bar.
QCoro::Task<bool> _confirmClearChat(ChatActionScope scope, ChatRoom room)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    QCoro::Task<bool> asking =
        confirm(scope.place, QStringLiteral("clear-chat-dialog"), l10n.clearChatQuestion(),
                QStringLiteral("This removes all messages from this chat for you only. The "
                               "other company will still see them."),
                l10n.clear());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !scope.place || !scope.state) {
        co_return false;
    }
    // The ids of the chat's messages as the store holds them now: after the clear the
    // conversation has none, and only these marks go.
    QSet<qint64> ids;
    // Collects from the caller's copy as well as from the store, since either may hold messages
    // that the other lacks: a copy with 1, 2 and 3 and a store with 2, 3 and 4 give the ids 1 to
    // 4.
    for (const ChatMessage &m : room.messages) {
        ids.insert(m.id);
    }
    for (const ChatRoom &each : scope.state->chats()) {
        if (each.id == room.id) {
            for (const ChatMessage &m : each.messages) {
                ids.insert(m.id);
            }
        }
    }
    QCoro::Task<bool> clearing =
        attempt(scope.state->clearChat(room.id), QStringLiteral("Clear chat"));
    const bool cleared = co_await std::move(clearing);
    if (!cleared) {
        co_return false;
    }
    // The marks have a lifetime separate from the place, so they are tested on their own. The
    // lambda refers to locals by reference and must therefore be run before edit() returns.
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { m.forgetChat(room.id, ids); });
    }
    snack(scope.place, AppLocalizations::current().chatClearedForYou());
    co_return true;
}

QCoro::Task<bool> _confirmDeleteChat(ChatActionScope scope, ChatRoom room)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    QCoro::Task<bool> asking = confirm(
        scope.place, QStringLiteral("delete-chat-dialog"), l10n.deleteChatQuestion(),
        QStringLiteral("This removes the chat from your list. It will not delete it for the "
                       "other company."),
        l10n.delete_());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !scope.place || !scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running = runConfirmed(scope, scope.state->deleteChat(room.id),
                                             AppLocalizations::current().chatDeletedFromList(),
                                             QStringLiteral("Delete chat"));
    co_return co_await std::move(running);
}

// Archiving is the store's closeChat() operation; the empty success text keeps it silent.
QCoro::Task<bool> _archiveChat(ChatActionScope scope, ChatRoom room)
{
    if (!scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running =
        runConfirmed(scope, scope.state->closeChat(room.id), {}, QStringLiteral("Archive chat"));
    co_return co_await std::move(running);
}

QCoro::Task<bool> _unarchiveChat(ChatActionScope scope, ChatRoom room)
{
    if (!scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running = runConfirmed(scope, scope.state->unarchiveChat(room.id), {},
                                             QStringLiteral("Move chat to inbox"));
    co_return co_await std::move(running);
}

// Each handler keeps its own copies of the scope, room and callback, so the menu may outlive the
// objects passed in. The room's state is thereby frozen until the handlers are built anew.
ChatActionHandlers chatHandlers(ChatActionScope scope, const ChatRoom &room,
                                const UserProfile &other, AfterChatAction after)
{
    // The conversation as the place showed it (pin and mute flip that state).
    const auto start = [scope, room, after](ChatAction action, auto run) {
        // Wraps a function taking a scope and a room. The action runs up to its first wait inside
        // this call; the returned task is dropped, and the coroutine carries on by itself.
        return [scope, room, after, action, run] {
            startAction(run(scope, room), scope.place, after, action);
        };
    };
    ChatActionHandlers h;
    // Report and block are bound by hand because they need the other participant, which the
    // signature expected by `start` has no room for.
    h.onReport = [scope, room, other, after] {
        startAction(_showReportDialog(scope, room, other), scope.place, after, ChatAction::report);
    };
    h.onBlock = [scope, other, after] {
        startAction(_confirmBlock(scope, other), scope.place, after, ChatAction::block);
    };
    h.onMarkUnread = start(ChatAction::markUnread, &_markUnread);
    h.onTogglePin = start(ChatAction::togglePin, &_togglePinChat);
    h.onToggleMute = start(ChatAction::toggleMute, &_toggleMuteChat);
    h.onClear = start(ChatAction::clear, &_confirmClearChat);
    h.onDelete = start(ChatAction::deleteChat, &_confirmDeleteChat);
    h.onArchive = start(ChatAction::archive, &_archiveChat);
    h.onUnarchive = start(ChatAction::unarchive, &_unarchiveChat);
    return h;
}

// The marks hold a single message to reply to, so a second reply replaces the first.
void _replyToMessage(ChatActionScope scope, const ChatMessage &message)
{
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { m.replyTo = message; });
    }
}

// Pinning a message is local: it replaces the one in the marks and sends nothing, whereas pinning
// a chat goes to the store.
void _pinMessage(ChatActionScope scope, const ChatMessage &message)
{
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { m.pinnedMessage = message; });
    }
}

void _toggleStar(ChatActionScope scope, const ChatMessage &message)
{
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { ChatMarks::toggle(m.starredIds, message.id); });
    }
}

void _toggleSelect(ChatActionScope scope, const ChatMessage &message)
{
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { ChatMarks::toggle(m.selectedIds, message.id); });
    }
}

// What lands on the clipboard is the preview text, the same string that a report of the message
// quotes.
void _copyMessage(ChatActionScope scope, const ChatMessage &message)
{
    copyText(ChatHelpers::_messagePreview(&message));
    snack(scope.place, AppLocalizations::current().messageCopied());
}

// Sends nothing: it puts the same text on the clipboard as a copy does and differs just in the
// snack bar, leaving the user to paste it into another chat.
void _forwardMessage(ChatActionScope scope, const ChatMessage &message)
{
    copyText(ChatHelpers::_messagePreview(&message));
    snack(scope.place, AppLocalizations::current().messageCopiedForForwarding());
}

// An absent text means that the dialog ended without an edit. Both outcomes of the request stay
// silent on screen, because it goes through attempt() directly.
QCoro::Task<bool> _editMessage(ChatActionScope scope, ChatMessage message)
{
    if (!scope.place || !scope.state) {
        co_return false;
    }
    QCoro::Task<std::optional<QString>> editing =
        ChatHelpers::_showEditMessageDialog(scope.place, message);
    const std::optional<QString> text = co_await std::move(editing);
    if (!text || !scope.place) {
        co_return false;
    }
    QCoro::Task<bool> saving =
        attempt(scope.state->editMessage(message.id, *text), QStringLiteral("Edit message"));
    co_return co_await std::move(saving);
}

// Notes live in the marks alone, so this action needs no store and sends no request.
QCoro::Task<bool> _addMessageNote(ChatActionScope scope, ChatMessage message)
{
    if (!scope.place) {
        co_return false;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new DialogCard(l10n.addTextToNote());
    card->setObjectName(QStringLiteral("note-dialog"));
    auto *field = new TextField(l10n.note());
    field->setObjectName(QStringLiteral("note-field"));
    field->setMultiLine(4, 4);
    // Filled in before _keepOnceChanged() is called, so that loading an existing note is not taken
    // for a change by the user.
    field->setText(scope.marks ? scope.marks->marks().noteOf(message.id) : QString());
    card->setBody(field);
    ChatHelpers::_keepOnceChanged(card, field);
    card->addCancelAction(l10n.cancel())->setObjectName(QStringLiteral("note-cancel"));
    Button *save = card->addButton(l10n.save(), Button::Kind::filled);
    save->setObjectName(QStringLiteral("note-save"));
    // Closes with the text itself as the result. A field holding just spaces gives an empty
    // string, which is still a valid QVariant and so reaches setNote().
    QObject::connect(save, &Button::clicked, card,
                     [card, field] { card->close(QVariant(field->text().trimmed())); });
    OverlayEntry *entry = OverlayHost::of(scope.place)->showDialog(card);
    // After the overlay has settled the focus of the entry it opened.
    QTimer::singleShot(0, field, [field] { field->focusEditor(); });
    QCoro::Task<QVariant> result = entry->result();
    const QVariant answer = co_await std::move(result);
    // The marks are tested after the wait because their holder may have been destroyed while the
    // dialog was open.
    if (!answer.isValid() || !scope.marks) {
        co_return false;
    }
    const QString text = answer.toString();
    scope.marks->edit([&](ChatMarks &m) { m.setNote(message.id, text); });
    co_return true;
}

// Sends the same kind of request as the report dialog, with the reason fixed to the third entry of
// reportReasons() and the details built from the message.
QCoro::Task<bool> _reportMessage(ChatActionScope scope, qint64 chatId, ChatMessage message)
{
    if (!scope.state) {
        co_return false;
    }
    QCoro::Task<bool> running = runConfirmed(
        scope,
        scope.state->reportUser(chatId, messageReportDetails(message),
                                QStringLiteral("Abusive messages"), message.sender->id),
        AppLocalizations::current().messageReportedForReview(), QStringLiteral("Report message"));
    co_return co_await std::move(running);
}

QCoro::Task<bool> _deleteMessage(ChatActionScope scope, ChatMessage message)
{
    if (!scope.place || !scope.state) {
        co_return false;
    }
    QCoro::Task<std::optional<ChatHelpers::_MessageDeleteAction>> choosing =
        ChatHelpers::_chooseDeleteAction(scope.place, {message}, signedInUserId(scope.state));
    const std::optional<ChatHelpers::_MessageDeleteAction> choice = co_await std::move(choosing);
    if (!choice || !scope.place) {
        co_return false;
    }
    // Calling the store function already starts the request, and the conditional operator
    // evaluates just the chosen branch, so one of the two deletes is sent.
    QCoro::Task<void> request = *choice == ChatHelpers::_MessageDeleteAction::everyone
                                    ? scope.state->deleteMessageForEveryone(message.id)
                                    : scope.state->deleteMessage(message.id);
    QCoro::Task<bool> deleting = attempt(std::move(request), QStringLiteral("Delete message"));
    const bool deleted = co_await std::move(deleting);
    if (!deleted) {
        co_return false;
    }
    if (scope.marks) {
        scope.marks->edit([&](ChatMarks &m) { m.forgetMessage(message.id); });
    }
    co_return true;
}

void _cancelSelection(ChatActionScope scope)
{
    if (scope.marks) {
        scope.marks->edit([](ChatMarks &m) { m.selectedIds.clear(); });
    }
}

// Selected messages with the previews "Hi" and "Bye" become two lines of text. The selection ends
// after the copy, but is left as it is when the place no longer exists.
void _copySelectedMessages(ChatActionScope scope, const ChatRoom &room)
{
    if (!scope.marks) {
        return;
    }
    QStringList lines;
    for (const ChatMessage &m :
         ChatHelpers::_selectedMessages(room, scope.marks->marks().selectedIds)) {
        lines.append(ChatHelpers::_messagePreview(&m));
    }
    copyText(lines.join(QLatin1Char('\n')));
    if (scope.place) {
        snack(scope.place, AppLocalizations::current().messageCopied());
        _cancelSelection(scope);
    }
}

// Inserts ids and does not toggle them, so messages that already have a star keep it: stars on {3}
// and a selection of {3, 5} give {3, 5}. Both changes share one edit, which ends the selection as
// well.
void _starSelectedMessages(ChatActionScope scope, const ChatRoom &room)
{
    if (!scope.marks) {
        return;
    }
    const QList<ChatMessage> selected =
        ChatHelpers::_selectedMessages(room, scope.marks->marks().selectedIds);
    scope.marks->edit([&](ChatMarks &m) {
        for (const ChatMessage &each : selected) {
            m.starredIds.insert(each.id);
        }
        m.selectedIds.clear();
    });
}

// The messages are fixed before the dialog opens, so a selection changed during the waits does not
// alter what gets deleted. If the second of three requests fails, the first message is already
// deleted and the third request is never sent.
QCoro::Task<bool> _deleteSelectedMessages(ChatActionScope scope, ChatRoom room)
{
    if (!scope.place || !scope.state || !scope.marks) {
        co_return false;
    }
    const QList<ChatMessage> selected =
        ChatHelpers::_selectedMessages(room, scope.marks->marks().selectedIds);
    if (selected.isEmpty()) {
        co_return false;
    }
    QCoro::Task<std::optional<ChatHelpers::_MessageDeleteAction>> choosing =
        ChatHelpers::_chooseDeleteAction(scope.place, selected, signedInUserId(scope.state));
    const std::optional<ChatHelpers::_MessageDeleteAction> choice = co_await std::move(choosing);
    if (!choice || !scope.place) {
        co_return false;
    }
    const bool everyone = *choice == ChatHelpers::_MessageDeleteAction::everyone;
    // One request at a time, oldest first; the first failure stops the rest and keeps the
    // selection.
    for (const ChatMessage &m : selected) {
        QCoro::Task<void> request = everyone ? scope.state->deleteMessageForEveryone(m.id)
                                             : scope.state->deleteMessage(m.id);
        QCoro::Task<bool> deleting = attempt(std::move(request), QStringLiteral("Delete message"));
        const bool deleted = co_await std::move(deleting);
        if (!deleted) {
            co_return false;
        }
    }
    // The requests have all succeeded at this point, so the answer is true even though the marks
    // can no longer be updated.
    if (!scope.place || !scope.marks) {
        co_return true;
    }
    scope.marks->edit([&](ChatMarks &marks) {
        for (const ChatMessage &m : selected) {
            // Removes the deleted ids one by one and does not clear the set, so a message selected
            // while the requests ran stays selected.
            marks.selectedIds.remove(m.id);
            if (!everyone) {
                // The placeholders of a delete for everyone keep their stars and notes.
                marks.starredIds.remove(m.id);
                marks.notes.remove(m.id);
            }
        }
    });
    co_return true;
}

// The handlers receive a message by reference, but the coroutines they start take it by value, so
// it is copied before the handler returns and may vanish during a wait.
MessageActionHandlers messageHandlers(ChatActionScope scope, RoomSource room)
{
    MessageActionHandlers h;
    h.onReply = [scope](const ChatMessage &m) { _replyToMessage(scope, m); };
    h.onCopy = [scope](const ChatMessage &m) { _copyMessage(scope, m); };
    h.onForward = [scope](const ChatMessage &m) { _forwardMessage(scope, m); };
    h.onPin = [scope](const ChatMessage &m) { _pinMessage(scope, m); };
    h.onStar = [scope](const ChatMessage &m) { _toggleStar(scope, m); };
    h.onSelect = [scope](const ChatMessage &m) { _toggleSelect(scope, m); };
    h.onEdit = [scope](const ChatMessage &m) { _editMessage(scope, m); };
    h.onNote = [scope](const ChatMessage &m) { _addMessageNote(scope, m); };
    h.onReport = [scope, room](const ChatMessage &m) {
        // An empty RoomSource would throw when called, hence the test. Without an open
        // conversation the report falls back on the chat id stored in the message.
        const std::optional<ChatRoom> open = room ? room() : std::nullopt;
        _reportMessage(scope, open ? open->id : m.chatRoomId, m);
    };
    h.onDelete = [scope](const ChatMessage &m) { _deleteMessage(scope, m); };
    h.onSelectionCancel = [scope] { _cancelSelection(scope); };
    // The selection handlers ask for the room when they run, so they work on its current messages,
    // and they do nothing when no conversation is open.
    h.onSelectionCopy = [scope, room] {
        if (const std::optional<ChatRoom> open = room ? room() : std::nullopt) {
            _copySelectedMessages(scope, *open);
        }
    };
    h.onSelectionStar = [scope, room] {
        if (const std::optional<ChatRoom> open = room ? room() : std::nullopt) {
            _starSelectedMessages(scope, *open);
        }
    };
    h.onSelectionDelete = [scope, room] {
        if (const std::optional<ChatRoom> open = room ? room() : std::nullopt) {
            _deleteSelectedMessages(scope, *open);
        }
    };
    return h;
}

} // namespace ChatActions
