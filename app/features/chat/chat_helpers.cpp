/*
 * Holds the rules that turn chat data into what the screens show, and the two dialogs for deleting
 * and editing messages. The text helpers work from a room, a message or a profile and fall back
 * step by step when a field is missing or blank. Anything that depends on the time takes a Clock,
 * whose zone is also used to read times that carry no offset. The dialogs are coroutines: they
 * open a card on the overlay, wait for its result and return an empty optional when there is
 * nothing to do.
 */
#include "features/chat/chat_helpers.h"

#include "base/clock.h"
#include "core/state/app_state.h"
#include "l10n/app_localizations.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QDateTime>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>

namespace ChatHelpers {

// Reads an ISO time, returning an invalid QDateTime for blank or unreadable text, so callers have
// to check isValid(). A time with an offset keeps it; one without is taken as wall time in the
// given zone, so 10:00 in a zone two hours ahead of UTC means 08:00 UTC.
QDateTime _parseTime(const QString &isoTime, const QTimeZone &zone)
{
    const QString text = isoTime.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // A date alone is midnight of that day.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) {
            return {};
        }
        moment = QDateTime(day, QTime(0, 0));
    }
    if (moment.timeSpec() == Qt::LocalTime) {
        // No offset: a time of the given zone, not of the process's own.
        moment = QDateTime(moment.date(), moment.time(), zone);
    }
    return moment;
}

// Gives the time of day for a moment that falls on today and the month and day for other dates, or
// an empty string when there is no readable time.
QString _chatTime(const std::optional<QString> &isoTime, const Clock &clock)
{
    if (!isoTime) {
        return {};
    }
    const QTimeZone zone = clock.timeZone();
    const QDateTime moment = _parseTime(*isoTime, zone);
    if (!moment.isValid()) {
        return {};
    }
    const QDateTime local = moment.toTimeZone(zone);
    // Today is worked out in the same zone as the message, otherwise the change of day would fall
    // at the wrong hour.
    const QDate today = clock.now().toTimeZone(zone).date();
    if (local.date() == today) {
        // Padded to two digits, so five past nine reads "09:05"; the date below is not padded, so
        // 7 March reads "3/7".
        return QStringLiteral("%1:%2")
            .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
            .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1/%2").arg(local.date().month()).arg(local.date().day());
}

// Returns null for a room without messages. The pointer leads into the room's own list, so it must
// not be kept past a change to that list or the end of the room.
const ChatMessage *_lastMessage(const ChatRoom &room)
{
    // The message with the highest id, the later one of equal ids: the last one of messages
    // in the order of their ids (as the store keeps them), without reading the others.
    if (room.messages.isOrdered()) {
        return room.messages.isEmpty() ? nullptr : &room.messages.last();
    }
    const ChatMessage *last = nullptr;
    for (const ChatMessage &message : room.messages) {
        // With >= a later message of the same id replaces the earlier one, which matches what
        // last() gives for an ordered list.
        if (!last || message.id >= last->id) {
            last = &message;
        }
    }
    return last;
}

QString _typingText(const QStringList &names)
{
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        return names.first() + QStringLiteral(" is typing...");
    case 2:
        return names.at(0) + QStringLiteral(" and ") + names.at(1) +
               QStringLiteral(" are typing...");
    default:
        // From three names on only the number is shown, as in "3 people are typing...".
        return QString::number(names.size()) + QStringLiteral(" people are typing...");
    }
}

// Picks the one-line text for a message, trying the most telling source first. An unknown message
// type is returned as it is.
QString _messagePreview(const ChatMessage *message)
{
    if (!message) {
        return QStringLiteral("No messages yet");
    }
    // Checked before the body and the attachment, so content still held by a deleted message does
    // not show up in the preview.
    if (message->isDeletedForEveryone) {
        return QStringLiteral("Deleted message");
    }
    // A body of nothing but white space counts as empty, and a real one wins over the attachment's
    // name.
    if (const QString body = message->body.value_or(QString()).trimmed(); !body.isEmpty()) {
        return body;
    }
    if (message->attachmentName && !message->attachmentName->isEmpty()) {
        return *message->attachmentName;
    }
    if (message->messageType == QLatin1String("image")) {
        return QStringLiteral("Image");
    }
    if (message->messageType == QLatin1String("document")) {
        return QStringLiteral("Document");
    }
    if (message->messageType == QLatin1String("voice")) {
        return QStringLiteral("Voice note");
    }
    return message->messageType;
}

// Finds the first participant who is not the given user. The result is a reference into the room,
// so the room has to outlive it. The starter of the room is the fallback when there are no
// participants or when all of them are the user.
const UserProfile &_other(const ChatRoom &room, std::optional<qint64> userId)
{
    if (room.participants.isEmpty()) {
        return room.startedBy;
    }
    if (!userId) {
        // With no user to compare against, the first participant is taken.
        return room.participants.first();
    }
    for (const UserProfile &participant : room.participants) {
        if (participant.id != *userId) {
            return participant;
        }
    }
    return room.startedBy;
}

const UserProfile &_other(const ChatRoom &room, const AppState &state)
{
    const std::optional<UserProfile> &user = state.user();
    return _other(room, user ? std::optional<qint64>(user->id) : std::nullopt);
}

QString _chatContextLabel(const ChatRoom &room)
{
    // The latest reference wins over the load, and the load over the vehicle; a reference with an
    // empty summary is passed over.
    if (room.latestReference && !room.latestReference->summary.isEmpty()) {
        return room.latestReference->summary;
    }
    if (room.load) {
        return room.load->originCity + QStringLiteral(" to ") + room.load->destinationCity;
    }
    if (room.vehicle) {
        const std::optional<QString> &destination = room.vehicle->destinationPreference;
        if (destination && !destination->isEmpty()) {
            return room.vehicle->truckType + QStringLiteral(" to ") + *destination;
        }
        // The truck type stands alone when there is no preferred destination, which avoids a
        // dangling " to ".
        return room.vehicle->truckType;
    }
    return QStringLiteral("Private conversation");
}

QString _chatHeaderSubtitle(const ChatRoom &room, const UserProfile *other)
{
    const QString context = _chatContextLabel(room);
    if (!other) {
        // Without a profile there is no role to add. With one, the parts join as in "Oslo to
        // Bergen - Dispatcher", unless the role is blank.
        return context;
    }
    const QString role = other->companyRoleLabel.value_or(QString()).trimmed();
    return role.isEmpty() ? context : context + QStringLiteral(" - ") + role;
}

QString _chatDisplayTitle(const UserProfile *other, const AppLocalizations &l10n)
{
    // A missing profile gives two empty strings and so ends at the localised fallback.
    const QString company = other ? other->company.companyName.trimmed() : QString();
    const QString person = other ? other->name.trimmed() : QString();
    // Both names are trimmed before they are compared, so a person whose name equals the company's
    // is shown once. The comparison is case-sensitive.
    if (!company.isEmpty() && !person.isEmpty() && company != person) {
        return company + QStringLiteral(" - ") + person;
    }
    if (!company.isEmpty()) {
        return company;
    }
    if (!person.isEmpty()) {
        return person;
    }
    return l10n.privateContact();
}

QString _chatDisplayTitle(const UserProfile *other)
{
    return _chatDisplayTitle(other, AppLocalizations::current());
}

// Takes the first character of each of the first two words, in capitals: "anna maria lee" gives
// "AM", one word gives one letter and blank text gives an empty string.
QString _initials(const QString &text)
{
    // simplified() folds every run of white space (QChar::isSpace) into one space.
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i) {
        const QString &part = parts.at(i);
        // The whole first code point: both halves of a surrogate pair.
        const qsizetype length =
            part.size() > 1 && part.at(0).isHighSurrogate() && part.at(1).isLowSurrogate() ? 2 : 1;
        result += part.left(length);
    }
    return result.toUpper();
}

// Copies the room's messages whose ids are selected, in ascending order of id. Ids that the room
// does not hold are left out, so the result can be shorter than the selection.
QList<ChatMessage> _selectedMessages(const ChatRoom &room, const QSet<qint64> &ids)
{
    QList<ChatMessage> out;
    for (const ChatMessage &message : room.messages) {
        if (ids.contains(message.id)) {
            out.append(message);
        }
    }
    // The stable sort leaves messages with the same id in the order the room has them.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.id < b.id; });
    return out;
}

QString _formatBytes(qint64 bytes)
{
    // Units step at 1024 and 1024 * 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576
    // gives "1.0 MB". Larger sizes stay in MB.
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString _attachmentIcon(const ChatMessage &message)
{
    // The message type decides for voice and images; the MIME type is only looked at for the rest,
    // where a missing one leads to the general document icon.
    if (message.messageType == QLatin1String("voice")) {
        return QStringLiteral("mic");
    }
    if (message.messageType == QLatin1String("image")) {
        return QStringLiteral("image");
    }
    if (message.attachmentMime.value_or(QString()).contains(QLatin1String("pdf"))) {
        return QStringLiteral("picture_as_pdf");
    }
    return QStringLiteral("description");
}

// Allows editing only for a text message that is not deleted and has a readable deadline still
// ahead. At the exact moment of the deadline it is already refused.
bool _canEditMessage(const ChatMessage &message, const Clock &clock)
{
    if (message.isDeletedForEveryone || message.messageType != QLatin1String("text") ||
        !message.canEditUntil) {
        return false;
    }
    const QDateTime until = _parseTime(*message.canEditUntil, clock.timeZone());
    return until.isValid() && clock.now() < until;
}

QString _deleteDialogText(const QList<ChatMessage> &messages)
{
    // One placeholder in the selection is enough for this text, in line with
    // _canDeleteForEveryone(), which refuses such a selection.
    const bool placeholders = std::any_of(messages.begin(), messages.end(),
                                          [](const auto &m) { return m.isDeletedForEveryone; });
    if (placeholders) {
        return QStringLiteral("Deleted-message placeholders can only be removed for you.");
    }
    if (messages.size() == 1) {
        return QStringLiteral("Choose how to delete this message.");
    }
    return QStringLiteral("Choose how to delete these %1 messages.").arg(messages.size());
}

bool _canDeleteForEveryone(const QList<ChatMessage> &messages, std::optional<qint64> userId)
{
    // std::all_of is true for an empty range, so an empty selection has to be refused here.
    if (messages.isEmpty()) {
        return false;
    }
    return std::all_of(messages.begin(), messages.end(), [&](const ChatMessage &m) {
        // Without a known user no message counts as one's own, so the answer is false.
        return userId && m.sender->id == *userId && !m.isDeletedForEveryone;
    });
}

// Asks how to delete the messages and gives the choice, or an empty optional for any other answer.
// It deletes nothing itself; that is left to the caller. The messages are taken by value, so the
// coroutine has its own copy while it waits.
QCoro::Task<std::optional<_MessageDeleteAction>>
_chooseDeleteAction(QWidget *context, QList<ChatMessage> messages, std::optional<qint64> userId)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new DialogCard(l10n.deleteMessageQuestion());
    card->setObjectName(QStringLiteral("delete-message-dialog"));
    card->setMessage(_deleteDialogText(messages));
    card->addCancelAction(l10n.cancel())->setObjectName(QStringLiteral("delete-cancel"));
    card->addAction(QStringLiteral("Delete for me"), Button::Kind::text, QStringLiteral("me"))
        ->setObjectName(QStringLiteral("delete-for-me"));
    Button *everyone = card->addAction(QStringLiteral("Delete for everyone"), Button::Kind::filled,
                                       QStringLiteral("everyone"));
    everyone->setObjectName(QStringLiteral("delete-for-everyone"));
    // The button stays in the dialog but is disabled when the selection holds a deleted message or
    // one from somebody else.
    everyone->setEnabled(_canDeleteForEveryone(messages, userId));
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card);
    QCoro::Task<QVariant> result = entry->result();
    const QString answer = (co_await std::move(result)).toString();
    // These strings must match the values given to addAction() above.
    if (answer == QLatin1String("me")) {
        co_return _MessageDeleteAction::me;
    }
    if (answer == QLatin1String("everyone")) {
        co_return _MessageDeleteAction::everyone;
    }
    co_return std::nullopt;
}

// Returns the trimmed text to save, or an empty optional when it is blank or equals the old body.
// Both sides are trimmed, so added spaces at the ends are no change.
std::optional<QString> _editedText(const ChatMessage &message, const QString &typed)
{
    const QString next = typed.trimmed();
    if (next.isEmpty() || next == message.body.value_or(QString()).trimmed()) {
        return std::nullopt;
    }
    return next;
}

// Stops the dialog from being dismissed once the text has changed; it stays so even if the old
// text is typed back.
void _keepOnceChanged(QWidget *dialog, TextField *field)
{
    QObject::connect(field, &TextField::textChanged, dialog, [dialog] {
        // The entry is looked up at each change because the card has none yet when the connection
        // is made.
        if (OverlayEntry *entry = OverlayEntry::of(dialog)) {
            entry->setDismissible(false);
        }
    });
}

// Lets the user edit a message's text and returns the new text, or an empty optional when there is
// nothing to save. Storing the change is up to the caller.
QCoro::Task<std::optional<QString>> _showEditMessageDialog(QWidget *context, ChatMessage message)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new DialogCard(QStringLiteral("Edit message"));
    card->setObjectName(QStringLiteral("edit-message-dialog"));
    auto *field = new TextField(QStringLiteral("Message"));
    field->setObjectName(QStringLiteral("edit-message-field"));
    field->setMultiLine(1, 5);
    field->setText(message.body.value_or(QString()).trimmed());
    card->setBody(field);
    // Connected after setText(), so filling in the old text does not count as a change by the
    // user.
    _keepOnceChanged(card, field);
    card->addCancelAction(l10n.cancel())->setObjectName(QStringLiteral("edit-cancel"));
    Button *save = card->addButton(l10n.save(), Button::Kind::filled);
    save->setObjectName(QStringLiteral("edit-save"));
    QObject::connect(save, &Button::clicked, card, [card, field, message] {
        const std::optional<QString> next = _editedText(message, field->text());
        // An invalid QVariant stands for no change and becomes an empty optional below, so saving
        // unaltered or blank text just closes the dialog.
        card->close(next ? QVariant(*next) : QVariant());
    });
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card);
    // After the overlay has settled the focus of the entry it opened.
    QTimer::singleShot(0, field, [field] { field->focusEditor(); });
    QCoro::Task<QVariant> result = entry->result();
    const QVariant answer = co_await std::move(result);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

} // namespace ChatHelpers
