// The rules of the open conversation without widgets: the in-chat search, what a bubble
// shows, the reaction chips, the action menu's entries, the attachment tile's lines, the
// preview chosen by the type, the saved name and the wallpaper's doodle grid.

#include "base/preview_line.h"
#include "features/chat/message_list.h"
#include "features/chat/message_rules.h"
#include "support/test_support.h"

#include <QTest>

#include <tuple>

// Checks the conversation rules by their return values alone: the message cases build a
// ChatMessage by hand, pass it to a MessageRules function and compare what comes back, with no
// list or bubble widget created. Most tests come in pairs, where Qt Test runs the _data slot first
// and then calls the test once per row, which fetches its columns by name. Small helpers in the
// unnamed namespace supply the messages and reactions, and no state passes from one test to the
// next. ChatMessage and BubbleContent are declared as metatypes because they travel as table
// columns, which Qt Test stores by metatype.
Q_DECLARE_METATYPE(MessageRules::BubbleContent)
Q_DECLARE_METATYPE(ChatMessage)

namespace tst_message_rules {

namespace {

// Builds the smallest message the rules accept here; the attachment, type, reply, edit and
// reaction fields keep their defaults until a test sets them. The body is assigned even when it is
// a null string. The text comes before the sender, and since both are QStrings, swapping them
// would still compile.
ChatMessage message(qint64 id, const QString &body, const QString &sender = QStringLiteral("Ana"))
{
    ChatMessage m;
    m.id = id;
    m.body = body;
    UserProfile profile;
    profile.id = id;
    profile.name = sender;
    m.sender = profile;
    return m;
}

// Makes one MessageReaction per text, keeping order, repeats and empty strings, because counting
// and skipping them is the work of the rule under test.
QList<MessageReaction> reactions(const QStringList &texts)
{
    QList<MessageReaction> out;
    for (const QString &t : texts) {
        out.append(MessageReaction{t});
    }
    return out;
}

} // namespace

// The column types given to addColumn must match those in QFETCH exactly, or the row fails when it
// runs. As Q_OBJECT sits in a .cpp file, the .moc include at the end has to stay.
class TestMessageRules : public QObject
{
    Q_OBJECT

private slots:
    // Together the rows pin down one searched text per message: body, attachment name and sender,
    // joined in that order by single blanks and compared without regard to case.
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("listed");
        // The query has to be trimmed before matching: the name is found as "invoice", while the
        // two blanks on each side occur nowhere in the message's text.
        QTest::newRow("attachment name, capitals and blanks")
            << QStringLiteral("  INVOICE  ") << QString() << QStringLiteral("invoice.pdf")
            << QStringLiteral("Ana") << true;
        QTest::newRow("sender name only") << QStringLiteral("dragan") << QStringLiteral("Hello")
                                          << QString() << QStringLiteral("Dragan Petrović") << true;
        QTest::newRow("body") << QStringLiteral("tautliner") << QStringLiteral("A Tautliner ready")
                              << QString() << QStringLiteral("Ana") << true;
        // The searched text is "ready cmr.pdf Ana", so a query may start in the body and end in
        // the attachment name.
        QTest::newRow("across the joining blank")
            << QStringLiteral("ready cmr") << QStringLiteral("ready") << QStringLiteral("cmr.pdf")
            << QStringLiteral("Ana") << true;
        // An absent name still takes its place between two blanks.
        QTest::newRow("absent name keeps its blanks")
            << QStringLiteral("ready ana") << QStringLiteral("ready") << QString()
            << QStringLiteral("Ana") << false;
        QTest::newRow("no match") << QStringLiteral("rate") << QStringLiteral("Hello") << QString()
                                  << QStringLiteral("Ana") << false;
        // A query of blanks trims to nothing, and an empty query keeps every message instead of
        // none.
        QTest::newRow("blank search lists all") << QStringLiteral("   ") << QStringLiteral("Hello")
                                                << QString() << QStringLiteral("Ana") << true;
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QString, body);
        QFETCH(QString, attachment);
        QFETCH(QString, sender);
        QFETCH(bool, listed);
        ChatMessage m = message(1, body, sender);
        // An empty column leaves attachmentName unset, so the row stands for a message without an
        // attachment and not for one with an empty name.
        if (!attachment.isEmpty()) {
            m.attachmentName = attachment;
        }
        QCOMPARE(MessageRules::visibleMessages({m}, search).size(), listed ? 1 : 0);
    }

    // The results are positions in the list that was passed in, not message ids: the ids here are
    // 1 to 3, the positions 0 to 2. Callers that want the oldest first have to reverse them.
    void visibleMessagesAreNewestFirst()
    {
        const ChatMessages messages{message(1, QStringLiteral("rate one")),
                                    message(2, QStringLiteral("other")),
                                    message(3, QStringLiteral("rate two"))};
        // A null search lists everything. The extra parentheses around the expected vector are
        // needed because braces do not shield its commas from the QCOMPARE macro.
        QCOMPARE(MessageRules::visibleMessages(messages, QString()), (QVector<int>{2, 1, 0}));
        QCOMPARE(MessageRules::visibleMessages(messages, QStringLiteral("RATE")),
                 (QVector<int>{2, 0}));
    }

    // Each row sets only the expected fields that should differ from an empty BubbleContent; the
    // test compares the others too, so a field left out means "must stay at its default".
    void bubbleContent_data()
    {
        QTest::addColumn<ChatMessage>("message");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<QString>("note");
        QTest::addColumn<MessageRules::BubbleContent>("expected");

        auto quoted = std::make_shared<ChatMessage>(
            message(7, QStringLiteral("Rate?"), QStringLiteral("Dragan")));
        {
            // The body is trimmed for display, and the presence of an edit time is enough to set
            // the edited mark; the time itself is not part of the content.
            ChatMessage m = message(1, QStringLiteral("  Hello there  "));
            m.editedAt = QStringLiteral("2026-12-15T08:00:00Z");
            MessageRules::BubbleContent c;
            c.text = QStringLiteral("Hello there");
            c.edited = true;
            QTest::newRow("trimmed text, edited") << m << false << QString() << c;
        }
        {
            // The message carries a body, an edit time and an attachment on purpose: deletion must
            // suppress all three, while the quote, the reactions, the star and the note survive.
            ChatMessage m = message(2, QStringLiteral("Sorry"));
            m.isDeletedForEveryone = true;
            m.replyTo = quoted;
            m.editedAt = QStringLiteral("2026-12-15T08:00:00Z");
            m.attachmentName = QStringLiteral("cmr.pdf");
            m.attachmentUrl = QStringLiteral("/api/chats/1/attachments/1");
            m.reactions = reactions({QStringLiteral("👍"), QStringLiteral("👍")});
            MessageRules::BubbleContent c;
            c.reactions = {QStringLiteral("👍 2")};
            c.hasQuote = true;
            c.quoteSender = QStringLiteral("Dragan");
            c.quotePreview = QStringLiteral("Rate?");
            c.deleted = true;
            // The star and the note reach the rule as separate arguments, not as fields of the
            // message, which is why the row passes them next to it.
            c.starred = true;
            c.note = QStringLiteral("check");
            QTest::newRow("deleted: quote, local marks and reactions, nothing else")
                << m << true << QStringLiteral("check") << c;
        }
        {
            // With neither text nor attachment the bubble falls back to the raw message type, so
            // that it is not blank.
            ChatMessage m = message(3, QString());
            m.messageType = QStringLiteral("ad_context");
            MessageRules::BubbleContent c;
            c.typeText = QStringLiteral("ad_context");
            QTest::newRow("nothing to show but the type") << m << false << QString() << c;
        }
        {
            // The body trims to nothing, but the attachment counts as something to show, so the
            // type "document" must not appear as text.
            ChatMessage m = message(4, QStringLiteral("  "));
            m.messageType = QStringLiteral("document");
            m.attachmentName = QStringLiteral("cmr.pdf");
            MessageRules::BubbleContent c;
            c.attachment = true;
            QTest::newRow("attachment without text, no type text") << m << false << QString() << c;
        }
        {
            ChatMessage m = message(5, QStringLiteral("ok"));
            // Equal reactions collapse into one chip at the place of their first appearance. A
            // count is added only above one: two thumbs give "👍 2", the single laugh stays bare,
            // and the empty entry gives no chip.
            m.reactions = reactions(
                {QStringLiteral("👍"), QStringLiteral("👍"), QString(), QStringLiteral("😂")});
            MessageRules::BubbleContent c;
            c.text = QStringLiteral("ok");
            c.reactions = {QStringLiteral("👍 2"), QStringLiteral("😂")};
            QTest::newRow("reactions counted in order, empty skipped")
                << m << false << QString() << c;
        }
        // The quote is one line: the first line of the replied-to message, or the head of
        // a very long one, with an ellipsis.
        for (const auto &[name, body, preview] :
             {std::tuple{"quote of two lines", QStringLiteral("Hello there\nsecond line"),
                         QStringLiteral("Hello there…")},
              std::tuple{"quote of a million characters", QString(1000000, u'x'),
                         QString(PreviewLine::kMaxLength, u'x') + QStringLiteral("…")}}) {
            ChatMessage m = message(6, QStringLiteral("Sure"));
            // Each row gets its own replied-to message, whose body is the long text; the replying
            // message's own text stays "Sure" and must come through unshortened.
            m.replyTo = std::make_shared<ChatMessage>(message(8, body, QStringLiteral("Dragan")));
            MessageRules::BubbleContent c;
            c.hasQuote = true;
            c.quoteSender = QStringLiteral("Dragan");
            c.quotePreview = preview;
            c.text = QStringLiteral("Sure");
            QTest::newRow(name) << m << false << QString() << c;
        }
    }
    void bubbleContent()
    {
        QFETCH(ChatMessage, message);
        QFETCH(bool, starred);
        QFETCH(QString, note);
        QFETCH(MessageRules::BubbleContent, expected);
        const MessageRules::BubbleContent c = MessageRules::bubbleContent(message, starred, note);
        // The fields are compared one by one, so a failure names the field that differs. A field
        // added to BubbleContent goes unchecked until it gets a line here.
        QCOMPARE(c.hasQuote, expected.hasQuote);
        QCOMPARE(c.quoteSender, expected.quoteSender);
        QCOMPARE(c.quotePreview, expected.quotePreview);
        QCOMPARE(c.deleted, expected.deleted);
        QCOMPARE(c.text, expected.text);
        QCOMPARE(c.attachment, expected.attachment);
        QCOMPARE(c.typeText, expected.typeText);
        QCOMPARE(c.edited, expected.edited);
        QCOMPARE(c.starred, expected.starred);
        QCOMPARE(c.note, expected.note);
        QCOMPARE(c.reactions, expected.reactions);
    }

    // The rows vary who sent the message and which actions are permitted. Whether the edit time is
    // over is decided before the rule is called; it receives only the resulting flag.
    void menuEntries_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canReport");
        QTest::addColumn<bool>("editEnabled");
        QTest::addColumn<bool>("reportEnabled");
        QTest::newRow("own, editable") << true << true << false << true << false;
        QTest::newRow("own, edit time over") << true << false << false << false << false;
        QTest::newRow("other's, reportable") << false << true << true << false << true;
        QTest::newRow("other's, no report handler") << false << false << false << false << false;
    }
    void menuEntries()
    {
        QFETCH(bool, mine);
        QFETCH(bool, canEdit);
        QFETCH(bool, canReport);
        QFETCH(bool, editEnabled);
        QFETCH(bool, reportEnabled);
        // The two fixed false arguments are the star and selection marks, which menuFollowsMarks
        // covers.
        const QList<PopupMenu::Item> items =
            MessageRules::bubbleMenuItems(mine, canEdit, false, false, canReport);
        QStringList ids;
        for (const PopupMenu::Item &item : items) {
            // A divider is written as "-", so its position is checked along with the order of the
            // entries.
            ids << (item.divider ? QStringLiteral("-") : item.id);
            if (item.id == QLatin1String("edit")) {
                QCOMPARE(item.enabled, editEnabled);
                QCOMPARE(item.label, QStringLiteral("Edit"));
            } else if (item.id == QLatin1String("report")) {
                QCOMPARE(item.enabled, reportEnabled);
            } else if (!item.divider) {
                // Besides edit and report, every entry must be enabled in each row, whoever sent
                // the message.
                QVERIFY2(item.enabled, qPrintable(item.id));
            }
        }
        // The same eleven places are expected for each row: an action that is not permitted is
        // disabled, never removed. This also catches a missing edit or report entry, whose checks
        // in the loop would otherwise simply not run.
        QCOMPARE(ids.join(QLatin1Char(',')),
                 QStringLiteral("reply,copy,forward,pin,star,edit,note,select,-,report,delete"));
    }

    void menuFollowsMarks()
    {
        const QList<PopupMenu::Item> items =
            MessageRules::bubbleMenuItems(false, false, true, true, false);
        // The places follow the order checked in menuEntries, counted from 0: star is at 4 and
        // select at 7. Inserting an entry before them shifts these numbers.
        QCOMPARE(items.at(4).label, QStringLiteral("Unstar"));
        QCOMPARE(items.at(4).icon, QStringLiteral("star"));
        QCOMPARE(items.at(7).label, QStringLiteral("Unselect"));
        QCOMPARE(items.at(7).icon, QStringLiteral("check_box"));
    }

    // The line joins size, duration and type label with " - " and leaves out what is unknown. In
    // the tables -1 stands for unknown.
    void metaLine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Sizes are divided by 1024 and shown with one decimal: 2048 gives 2.0 KB, and 1536 in the
        // next row gives 1.5 KB.
        QTest::newRow("voice note") << QStringLiteral("voice") << qint64(2048) << qint64(12)
                                    << QStringLiteral("2.0 KB - 12s - Voice note");
        QTest::newRow("image, size only") << QStringLiteral("image") << qint64(1536) << qint64(-1)
                                          << QStringLiteral("1.5 KB - Image");
        QTest::newRow("document, nothing known")
            << QStringLiteral("document") << qint64(-1) << qint64(-1) << QStringLiteral("Document");
        // Below 1024 the size stays in whole bytes, and a type without a label of its own is
        // called "Attachment".
        QTest::newRow("other type") << QStringLiteral("text") << qint64(10) << qint64(-1)
                                    << QStringLiteral("10 B - Attachment");
    }
    void metaLine()
    {
        QFETCH(QString, type);
        QFETCH(qint64, size);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        ChatMessage m = message(1, QString());
        m.messageType = type;
        // A negative value leaves the field unset; zero would be passed on as a known size.
        if (size >= 0) {
            m.attachmentSize = size;
        }
        if (seconds >= 0) {
            m.voiceDurationSeconds = seconds;
        }
        QCOMPARE(MessageRules::attachmentMetaLine(m), expected);
    }

    // The tile's title is one line, also when it falls back to a text over several lines.
    void attachmentTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::newRow("the name") << "cmr.pdf"
                                  << "See the scan"
                                  << "cmr.pdf";
        QTest::newRow("no name: the text") << ""
                                           << "See the scan"
                                           << "See the scan";
        QTest::newRow("no name: the first line") << ""
                                                 << "See the scan\nsecond page"
                                                 << "See the scan…";
        // The cut keeps kMaxLength characters and then adds the ellipsis, so the title is one
        // character longer than that limit.
        QTest::newRow("no name: the head of a long text")
            << "" << QString(1000000, u'x')
            << QString(PreviewLine::kMaxLength, u'x') + QStringLiteral("…");
    }
    void attachmentTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, body);
        QFETCH(QString, title);
        ChatMessage m = message(1, body);
        m.messageType = QStringLiteral("document");
        // The name is assigned even when the column is empty, so these rows check that an empty
        // name, too, falls back to the text.
        m.attachmentName = name;
        m.attachmentUrl = QStringLiteral("/api/chats/1/attachments/1");
        QCOMPARE(MessageRules::attachmentTitle(m), title);
    }

    // The type is matched exactly: capitals or a trailing parameter turn a PDF into "other". The
    // kind travels as an int because PreviewKind is not declared as a metatype here.
    void previewKind_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("kind");
        QTest::newRow("pdf") << QStringLiteral("application/pdf")
                             << int(MessageRules::PreviewKind::pdf);
        QTest::newRow("pdf in capitals")
            << QStringLiteral("APPLICATION/PDF") << int(MessageRules::PreviewKind::other);
        QTest::newRow("pdf with a parameter")
            << QStringLiteral("application/pdf; x=1") << int(MessageRules::PreviewKind::other);
        QTest::newRow("png") << QStringLiteral("image/png")
                             << int(MessageRules::PreviewKind::image);
        QTest::newRow("none") << QString() << int(MessageRules::PreviewKind::other);
        QTest::newRow("audio") << QStringLiteral("audio/ogg")
                               << int(MessageRules::PreviewKind::other);
    }
    void previewKind()
    {
        QFETCH(QString, mime);
        QFETCH(int, kind);
        // A null column becomes an absent type, so the "none" row tests a message with no type at
        // all, not one with an empty type.
        QCOMPARE(int(MessageRules::previewKind(mime.isNull() ? std::nullopt
                                                             : std::optional<QString>(mime))),
                 kind);
    }

    // Checks the same message before and after it gets an attachment. Without a name the download
    // falls back to a fixed name, while the PDF name is built from the message id, here 42.
    void namesOfAnAttachment()
    {
        ChatMessage m = message(42, QString());
        QCOMPARE(MessageRules::downloadName(m), QStringLiteral("message-attachment"));
        QCOMPARE(MessageRules::pdfDocumentName(m), QStringLiteral("message-42.pdf"));
        QCOMPARE(MessageRules::attachmentOpens(m), false);
        m.attachmentName = QStringLiteral("cmr.pdf");
        m.attachmentUrl = QStringLiteral("/api/chats/1/attachments/3");
        QCOMPARE(MessageRules::downloadName(m), QStringLiteral("cmr.pdf"));
        QCOMPARE(MessageRules::pdfDocumentName(m), QStringLiteral("cmr.pdf"));
        QCOMPARE(MessageRules::attachmentOpens(m), true);
    }

    // The grid runs 80 beyond the area on both axes (300 + 80 = 380, 150 + 80 = 230), so it
    // includes centres that lie outside the right and bottom edges.
    void doodleGrid()
    {
        const QList<QPointF> centres = ChatWallpaper::doodleCentres(300, 150);
        // Columns 18, 130, 242, 354 (< 380); rows 20, 112, 204 (< 230).
        QCOMPARE(centres.size(), 12);
        // Centres are listed row by row, four to a row, so indexes 0, 4 and 8 are the row starts.
        // The second row is shifted right by 54 (18 + 54 = 72), and the third starts at 18 again.
        QCOMPARE(centres.at(0), QPointF(18, 20));
        QCOMPARE(centres.at(4), QPointF(72, 112));
        QCOMPARE(centres.at(8), QPointF(18, 204));
    }
};

VARNEL_TEST_MAIN(TestMessageRules)

} // namespace tst_message_rules

#include "tst_message_rules.moc"
