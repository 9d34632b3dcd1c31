// The look for a support reply whose answer was lost, over tickets read from memory: which
// message counts as the reply that was sent, and that tickets which cannot be read never count
// as "not there".

#include "base/errors.h"
#include "shared/ticket_lookup.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_ticket_lookup {

namespace {

const QString kText = QStringLiteral("We have opened Italy for your account.");

SupportMessage message(qint64 id, const QString &body, bool internal = false,
                       const QString &file = {})
{
    SupportMessage m;
    m.id = id;
    m.body = body;
    m.isInternal = internal;
    m.attachmentName = file;
    return m;
}

SupportTicket ticket(qint64 id, QList<SupportMessage> messages)
{
    SupportTicket t;
    t.id = id;
    t.messages = std::move(messages);
    return t;
}

QCoro::Task<QList<SupportTicket>> readFromMemory(QList<SupportTicket> tickets, bool cut,
                                                 bool closed)
{
    if (closed) {
        throw ClientClosedError(QStringLiteral("The client was closed."));
    }
    if (cut) {
        throw TransportError(QStringLiteral("ClientException: Connection closed"), true);
    }
    co_return tickets;
}

// Reads the tickets, after `cuts` reads that lose their answer; counts the reads.
TicketLookup::Reader memoryReader(QList<SupportTicket> tickets, int cuts, int *reads,
                                  bool closed = false)
{
    return [tickets, cuts, reads, closed] {
        const bool cut = (*reads)++ < cuts;
        return readFromMemory(tickets, cut, closed);
    };
}

Timings quickLooks()
{
    Timings timings;
    timings.sentCheckRetryFirst = std::chrono::milliseconds(1);
    timings.sentCheckRetryLongest = std::chrono::milliseconds(4);
    return timings;
}

// The ticket as it was when the reply went out: its newest message is 10.
SupportTicket before()
{
    return ticket(22, {message(9, kText), message(10, QStringLiteral("Publishing fails."))});
}

} // namespace

class TstTicketLookup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whichMessageIsTheReply_data();
    void whichMessageIsTheReply();
    void unreadableTicketsAreNeverNotThere_data();
    void unreadableTicketsAreNeverNotThere();
    void aClosedClientEndsTheLook();
};

void TstTicketLookup::whichMessageIsTheReply_data()
{
    QTest::addColumn<qint64>("ticketId");
    QTest::addColumn<qint64>("messageId");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sentText");
    // -1: the kind is not known (the user's own screen writes replies only).
    QTest::addColumn<int>("sentInternal");
    QTest::addColumn<QString>("sentFile");
    QTest::addColumn<bool>("found");
    QTest::newRow("the reply, newer than the ticket's messages")
        << qint64(22) << qint64(11) << kText << false << "" << kText << 0 << "" << true;
    QTest::newRow("the same text already there before it")
        << qint64(22) << qint64(9) << kText << false << "" << kText << 0 << "" << false;
    QTest::newRow("sent with blanks around, stored trimmed")
        << qint64(22) << qint64(11) << kText << false << ""
        << "  " + kText + "\n"
        << 0 << "" << true;
    QTest::newRow("another text") << qint64(22) << qint64(11) << "We have opened Italy." << false
                                  << "" << kText << 0 << "" << false;
    QTest::newRow("the text in another ticket")
        << qint64(23) << qint64(11) << kText << false << "" << kText << 0 << "" << false;
    QTest::newRow("an internal note of the text, a reply sent")
        << qint64(22) << qint64(11) << kText << true << "" << kText << 0 << "" << false;
    QTest::newRow("the note, a note sent")
        << qint64(22) << qint64(11) << kText << true << "" << kText << 1 << "" << true;
    QTest::newRow("a reply of the text, a note sent")
        << qint64(22) << qint64(11) << kText << false << "" << kText << 1 << "" << false;
    QTest::newRow("kind not known")
        << qint64(22) << qint64(11) << kText << true << "" << kText << -1 << "" << true;
    QTest::newRow("with the file it sent") << qint64(22) << qint64(11) << kText << false
                                           << "invoice.pdf" << kText << -1 << "invoice.pdf" << true;
    QTest::newRow("with another file") << qint64(22) << qint64(11) << kText << false << "other.pdf"
                                       << kText << -1 << "invoice.pdf" << false;
}

void TstTicketLookup::whichMessageIsTheReply()
{
    QFETCH(qint64, ticketId);
    QFETCH(qint64, messageId);
    QFETCH(QString, body);
    QFETCH(bool, internal);
    QFETCH(QString, file);
    QFETCH(QString, sentText);
    QFETCH(int, sentInternal);
    QFETCH(QString, sentFile);
    QFETCH(bool, found);
    const SentReply sent = TicketLookup::sentReply(
        before(), sentText, sentFile.isEmpty() ? std::nullopt : std::optional<QString>(sentFile),
        sentInternal < 0 ? std::nullopt : std::optional<bool>(sentInternal == 1));
    SupportTicket now = ticket(ticketId, before().messages);
    now.messages.append(message(messageId, body, internal, file));
    const QList<SupportTicket> list{ticket(21, {message(30, kText)}), now};
    int reads = 0;
    const TicketLookup::Look look = TestSupport::await(
        TicketLookup::findReply(memoryReader(list, 0, &reads), sent, quickLooks()));
    QVERIFY(look.readable);
    QCOMPARE(reads, 1);
    QCOMPARE(look.found.has_value(), found);
    if (found) {
        // The ticket as the server holds it now, to be shown with the reply in it.
        QCOMPARE(look.found->id, messageId);
        QCOMPARE(look.found->ticket.id, ticketId);
        QCOMPARE(look.found->ticket.messages.size(), 3);
    }
}

void TstTicketLookup::unreadableTicketsAreNeverNotThere_data()
{
    QTest::addColumn<int>("cuts");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("read at once, stored") << 0 << true << true;
    QTest::newRow("read at once, not there") << 0 << false << true;
    QTest::newRow("read after two cut answers, stored") << 2 << true << true;
    QTest::newRow("read after two cut answers, not there") << 2 << false << true;
    QTest::newRow("never read, stored") << 1000 << true << false;
    QTest::newRow("never read, not there") << 1000 << false << false;
}

// Tickets that could not be read say nothing: the look says so instead of "not there", which
// would have the reply sent a second time.
void TstTicketLookup::unreadableTicketsAreNeverNotThere()
{
    QFETCH(int, cuts);
    QFETCH(bool, stored);
    QFETCH(bool, readable);
    SupportTicket now = before();
    if (stored) {
        now.messages.append(message(11, kText));
    }
    int reads = 0;
    const TicketLookup::Look look = TestSupport::await(TicketLookup::findReply(
        memoryReader({now}, cuts, &reads), TicketLookup::sentReply(before(), kText), quickLooks()));
    QCOMPARE(look.readable, readable);
    QCOMPARE(look.found.has_value(), readable && stored);
    // Asked again while the answers were cut, and not for ever.
    QCOMPARE(reads > cuts, readable);
    QVERIFY(reads > 1 || cuts == 0);
}

QCoro::Task<void> lookWithTheClientClosed(int *reads)
{
    QCoro::Task<TicketLookup::Look> looking =
        TicketLookup::findReply(memoryReader({before()}, 0, reads, true),
                                TicketLookup::sentReply(before(), kText), quickLooks());
    co_await std::move(looking);
}

// The app closing is no unreadable list: the look ends at once with it.
void TstTicketLookup::aClosedClientEndsTheLook()
{
    int reads = 0;
    QCOMPARE(TestSupport::failureOf(lookWithTheClientClosed(&reads)),
             QStringLiteral("The client was closed."));
    QCOMPARE(reads, 1);
}

VARNEL_TEST_MAIN(TstTicketLookup)

} // namespace tst_ticket_lookup

#include "tst_ticket_lookup.moc"
