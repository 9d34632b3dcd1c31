// The rules of a conversation view's local marks: the reply target and the pinned message
// go with their message, the selection with its conversation, a clear drops only the
// cleared chat's marks, and a holder announces only real changes.

#include "features/chat/chat_marks.h"
#include "support/test_support.h"

namespace tst_chat_marks {

namespace {

ChatMessage message(qint64 id, qint64 chatId)
{
    ChatMessage m;
    m.id = id;
    m.chatRoomId = chatId;
    m.body = QStringLiteral("m%1").arg(id);
    return m;
}

ChatRoom room(qint64 id, QList<qint64> messageIds)
{
    ChatRoom r;
    r.id = id;
    for (qint64 m : messageIds) {
        r.messages.append(message(m, id));
    }
    return r;
}

// Marks made in chat 1 (messages 11, 12, 13).
ChatMarks marksOfChatOne()
{
    ChatMarks m;
    m.shownChatId = 1;
    m.replyTo = message(11, 1);
    m.pinnedMessage = message(12, 1);
    m.starredIds = {11, 13, 21};
    m.selectedIds = {12, 13};
    m.notes = {{11, QStringLiteral("call back")}, {21, QStringLiteral("other chat")}};
    return m;
}

} // namespace

class TstChatMarks : public QObject
{
    Q_OBJECT
private slots:
    void keepValidFor_data()
    {
        QTest::addColumn<qint64>("chat");
        QTest::addColumn<QList<qint64>>("messages");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QList<qint64>>("selected");
        QTest::newRow("same chat, all there")
            << qint64(1) << QList<qint64>{11, 12, 13} << true << true << QList<qint64>{12, 13};
        QTest::newRow("reply target left")
            << qint64(1) << QList<qint64>{12, 13} << false << true << QList<qint64>{12, 13};
        QTest::newRow("pinned message left")
            << qint64(1) << QList<qint64>{11, 13} << true << false << QList<qint64>{12, 13};
        QTest::newRow("chat cleared")
            << qint64(1) << QList<qint64>{} << false << false << QList<qint64>{12, 13};
        // Another chat holds none of them, and the selection belongs to the chat it was made in.
        QTest::newRow("another chat")
            << qint64(2) << QList<qint64>{21, 22} << false << false << QList<qint64>{};
    }
    void keepValidFor()
    {
        QFETCH(qint64, chat);
        QFETCH(QList<qint64>, messages);
        QFETCH(bool, reply);
        QFETCH(bool, pinned);
        QFETCH(QList<qint64>, selected);
        ChatMarks m = marksOfChatOne();
        const bool changed = m.keepValidFor(room(chat, messages));
        QCOMPARE(bool(m.replyTo), reply);
        QCOMPARE(bool(m.pinnedMessage), pinned);
        QCOMPARE(m.selectedIds, QSet<qint64>(selected.begin(), selected.end()));
        QCOMPARE(changed, !(reply && pinned && chat == 1));
        // Stars and notes are kept across chats while the view lives.
        QCOMPARE(m.starredIds, (QSet<qint64>{11, 13, 21}));
        QCOMPARE(m.notes.size(), 2);
    }

    void noChatOpenEmptiesTheSelection()
    {
        ChatMarks m = marksOfChatOne();
        QVERIFY(m.keepValidForNone());
        QVERIFY(m.selectedIds.isEmpty());
        QVERIFY(m.replyTo && m.pinnedMessage);
        // Opening chat 1 again does not bring the selection back.
        m.keepValidFor(room(1, {11, 12, 13}));
        QVERIFY(m.selectedIds.isEmpty());
    }

    void clearDropsOnlyThatChatsMarks()
    {
        ChatMarks m = marksOfChatOne();
        // Another chat cleared: chat 1's marks stay; the star and note of message 21 go.
        m.forgetChat(2, {21, 22});
        QVERIFY(m.replyTo && m.pinnedMessage);
        QCOMPARE(m.starredIds, (QSet<qint64>{11, 13}));
        QCOMPARE(m.selectedIds, (QSet<qint64>{12, 13}));
        QCOMPARE(m.notes.keys(), QList<qint64>{11});
        // Chat 1 cleared: everything of it goes, the reply target and pin by their chat.
        m.forgetChat(1, {13});
        QVERIFY(!m.replyTo && !m.pinnedMessage);
        QCOMPARE(m.starredIds, QSet<qint64>{11});
        QCOMPARE(m.selectedIds, QSet<qint64>{12});
        m.forgetChat(1, {11, 12});
        QVERIFY(m.isEmpty());
    }

    void forgetMessageAndToggles()
    {
        ChatMarks m = marksOfChatOne();
        m.forgetMessage(11);
        QVERIFY(!m.replyTo);
        QVERIFY(m.pinnedMessage);
        QCOMPARE(m.starredIds, (QSet<qint64>{13, 21}));
        QVERIFY(!m.notes.contains(11));
        ChatMarks::toggle(m.starredIds, 13);
        ChatMarks::toggle(m.starredIds, 14);
        QCOMPARE(m.starredIds, (QSet<qint64>{14, 21}));
        m.setNote(21, QString());
        QVERIFY(m.notes.isEmpty());
        m.setNote(13, QStringLiteral("x"));
        QCOMPARE(m.noteOf(13), QStringLiteral("x"));
    }

    void holderAnnouncesRealChangesOnly()
    {
        ChatMarksHolder holder;
        QSignalSpy changed(&holder, &ChatMarksHolder::changed);
        holder.edit([](ChatMarks &m) { m.starredIds.insert(5); });
        holder.edit([](ChatMarks &m) { m.starredIds.insert(5); });
        holder.set(holder.marks());
        QCOMPARE(changed.size(), 1);
        holder.edit([](ChatMarks &m) { m.pinnedMessage = message(5, 1); });
        // A pinned message that was edited since counts as a change (the bar shows its text).
        holder.edit([](ChatMarks &m) { m.pinnedMessage->body = QStringLiteral("edited"); });
        QCOMPARE(changed.size(), 3);
    }
};

VARNEL_TEST_MAIN(TstChatMarks)

} // namespace tst_chat_marks

#include "tst_chat_marks.moc"
