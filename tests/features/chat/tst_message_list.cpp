// The message list's search against the message rules: each key typed, removed or changed
// keeps exactly the messages the rules match (in order), also after a message's text was
// edited under a running search, with case folding beyond ASCII and queries with a blank;
// and the wallpaper's doodles painted from their shared tile.

#include "features/chat/message_list.h"
#include "features/chat/message_rules.h"
#include "support/test_support.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QTest>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace tst_message_list {

namespace {

ChatMessage message(qint64 id, const QString &sender, const QString &body,
                    const QString &attachment = QString())
{
    ChatMessage m;
    m.id = id;
    m.chatRoomId = 7;
    UserProfile profile;
    profile.id = id % 2 + 1;
    profile.name = sender;
    m.sender = profile;
    if (!body.isNull()) {
        m.body = body;
    }
    if (!attachment.isNull()) {
        m.attachmentName = attachment;
        m.messageType = QStringLiteral("file");
    }
    return m;
}

ChatRoom room()
{
    ChatRoom r;
    r.id = 7;
    r.messages = {
        message(1, QStringLiteral("Miriam Vogel"), QStringLiteral("Rate confirmed at 1,250 EUR")),
        message(2, QStringLiteral("Arben Krasniqi"), QStringLiteral("Loading at gate FOUR")),
        message(3, QStringLiteral("Miriam Vogel"), QString(), QStringLiteral("CMR-2026.pdf")),
        message(4, QStringLiteral("Jürgen Straße"), QStringLiteral("Über die STRASSE nach Köln")),
        message(5, QStringLiteral("Arben Krasniqi"),
                QStringLiteral("ΣΟΦΟΣ σοφός: the separate rate")),
        message(6, QStringLiteral("Ömer İnce"), QStringLiteral("İstanbul 🚚 truck RATED")),
        message(7, QStringLiteral("Miriam Vogel"), QStringLiteral("gate four, then the rate")),
        message(8, QStringLiteral("Arben Krasniqi"), QStringLiteral("   ")),
    };
    return r;
}

// The rows the rules keep, oldest first.
QVector<int> expected(const ChatRoom &r, const QString &search)
{
    QVector<int> newestFirst = MessageRules::visibleMessages(r.messages, search);
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

} // namespace

class TestMessageList : public QObject
{
    Q_OBJECT

private slots:
    void searchKeepsWhatTheRulesMatch_data()
    {
        QTest::addColumn<QStringList>("searches");
        QTest::newRow("typed key by key") << QStringList{"r", "ra", "rat", "rate", "rated"};
        QTest::newRow("keys removed") << QStringList{"rated", "rate", "rat", "r", ""};
        QTest::newRow("grown at the front") << QStringList{"ate", "rate", "0rate"};
        QTest::newRow("other word") << QStringList{"rat", "gate", "cmr", "CMR-2026"};
        QTest::newRow("with a blank") << QStringList{"gate", "gate ", "gate f", "gate four"};
        QTest::newRow("blank removed") << QStringList{"gate four", "gate fou", "gate", "gat"};
        QTest::newRow("capitals and padding") << QStringList{" MIRIAM ", "Miriam V", "mIrIaM"};
        QTest::newRow("sharp s and umlauts")
            << QStringList{"stra", "straß", "straße", "über", "KÖLN"};
        QTest::newRow("greek sigmas") << QStringList{"σ", "σο", "σοφ", "σοφο", "σοφος", "ς"};
        QTest::newRow("dotted capital i") << QStringList{"i", "İ", "İs", "ist", "ömer"};
        QTest::newRow("outside the basic plane") << QStringList{"🚚", "🚚 t", "🚚"};
        QTest::newRow("nothing matches") << QStringList{"z", "zz", "z"};
    }
    void searchKeepsWhatTheRulesMatch()
    {
        QFETCH(QStringList, searches);
        MessageList list;
        list.resize(400, 600);
        list.show();
        const ChatRoom r = room();
        list.setRoom(r);
        MessageListState state;
        for (const QString &search : searches) {
            state.search = search;
            list.setListState(state);
            QCOMPARE(list.shownRows(), expected(r, search));
            QCOMPARE(list.list()->rowCount(), list.shownRows().size());
            QCOMPARE(list.showsNoMatch(),
                     list.shownRows().isEmpty() && !MessageRules::searchQuery(search).isEmpty());
        }
    }

    // A text edited (or a message gone) while a search runs is searched in its new form.
    void searchFollowsEditedTexts()
    {
        MessageList list;
        list.resize(400, 600);
        list.show();
        ChatRoom r = room();
        list.setRoom(r);
        MessageListState state;
        state.search = QStringLiteral("ra");
        list.setListState(state);
        QCOMPARE(list.shownRows(), expected(r, state.search));

        r.messages.edit(1).body = QStringLiteral("Rather not today");
        r.messages.edit(0).body = QStringLiteral("Confirmed");
        r.messages.removeAt(4);
        list.setRoom(r);
        QCOMPARE(list.shownRows(), expected(r, state.search));
        state.search = QStringLiteral("rat");
        list.setListState(state);
        QCOMPARE(list.shownRows(), expected(r, state.search));
        QVERIFY(list.shownRows().contains(1));
        QVERIFY(!list.shownRows().contains(0));

        // A message arriving under the search joins the rows it is then narrowed from.
        r.messages.append(message(9, QStringLiteral("Miriam Vogel"), QStringLiteral("Rational")));
        list.setRoom(r);
        QCOMPARE(list.shownRows(), expected(r, state.search));
        state.search = QStringLiteral("rati");
        list.setListState(state);
        QCOMPARE(list.shownRows(), expected(r, state.search));
        QCOMPARE(list.shownRows(), QVector<int>{int(r.messages.size() - 1)});
    }

    // A message of 100,000 characters costs one layout of its text to open, and none to
    // scroll or to come under the pointer; its bubble keeps to its width and grows with
    // the lines, down to the last characters.
    void aLongMessageIsLaidOutOncePerWidth_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("words") << QStringLiteral("The truck leaves Munich at six with pallets. ");
        QTest::newRow("one run without a space") << QStringLiteral("x");
        QTest::newRow("short lines") << QStringLiteral("Pallet 12 loaded.\n");
    }
    void aLongMessageIsLaidOutOncePerWidth()
    {
        QFETCH(QString, piece);
        QString text;
        while (text.size() < 100'000 - 3) {
            text += piece;
        }
        text += QStringLiteral("END");
        ChatRoom r;
        r.id = 7;
        r.messages = {message(9, QStringLiteral("Miriam Vogel"), text)};
        MessageList list;
        list.resize(900, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const quint64 before = WrappedLayout::layoutsMade();
        list.setRoom(r);
        QCoreApplication::processEvents();
        list.repaint();
        QCOMPARE(WrappedLayout::layoutsMade() - before, quint64(1));

        MessageBubble *bubble = nullptr;
        QTRY_VERIFY((bubble = list.bubbleFor(9)));
        const QRect box = bubble->bubbleGeometry();
        QVERIFY(box.width() <= MessageBubble::kMaxBubbleWidth);
        const QFont font = Theme::instance().font(TextRole::bodyMedium);
        const qreal advance = QFontMetricsF(font).horizontalAdvance(QString(text).remove('\n'));
        const int lines = int(advance / MessageBubble::kMaxBubbleWidth);
        QVERIFY2(box.height() >= lines * (QFontMetrics(font).lineSpacing() - 2),
                 qPrintable(QString::number(box.height())));

        // Scrolling through it and the pointer coming over it use that layout.
        const quint64 opened = WrappedLayout::layoutsMade();
        for (int i = 0; i < 10; ++i) {
            list.list()->scrollBy(-300);
            list.repaint();
        }
        list.list()->scrollToBottom();
        list.repaint();
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(bubble, &enter);
        list.repaint();
        QCOMPARE(WrappedLayout::layoutsMade(), opened);
        auto *selectable = bubble->findChild<WrappedText *>(QStringLiteral("message-text"));
        QVERIFY(selectable && selectable->isVisible());
        selectable->selectAll();
        QCOMPARE(selectable->selectedText(), text.trimmed());
        const std::shared_ptr<const WrappedLayout> shown =
            selectable->layoutAt(selectable->width());
        QCOMPARE(shown->positionAt(QPointF(selectable->width(), shown->height() - 2)),
                 int(text.trimmed().size()));
        QCOMPARE(selectable->height(), shown->height());
    }

    // A chat that does not fill the list sits at its bottom, the newest message just above
    // the list's bottom padding (the composer); it stays there as messages arrive and the
    // list changes height. A chat longer than the list still opens at its newest and
    // scrolls up to its oldest.
    void shortChatSitsAtTheBottom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("messages");
        QTest::newRow("four messages, wide") << QSize(1400, 900) << 4;
        QTest::newRow("four messages, narrow") << QSize(700, 900) << 4;
        QTest::newRow("one message") << QSize(1000, 700) << 1;
    }
    void shortChatSitsAtTheBottom()
    {
        QFETCH(QSize, size);
        QFETCH(int, messages);
        ChatRoom r = room();
        while (r.messages.size() > messages) {
            r.messages.removeAt(r.messages.size() - 1);
        }
        MessageList list;
        list.resize(size);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setRoom(r);
        // The rows' bottoms in the list, oldest first, and the space each leaves above it.
        const auto bottoms = [&] {
            QList<int> out;
            for (const ChatMessage &m : list.room().messages) {
                MessageBubble *b = list.bubbleFor(m.id);
                out << (b ? b->mapTo(&list, QPoint(0, b->height())).y() : -1);
            }
            return out;
        };
        const auto newestBottom = [&] { return bottoms().constLast(); };
        const int bottom = list.height() - MessageList::kPadding;
        QTRY_COMPARE(newestBottom(), bottom);
        MessageBubble *oldest = list.bubbleFor(r.messages.first().id);
        QVERIFY(oldest->mapTo(&list, QPoint(0, 0)).y() > MessageList::kPadding);
        // The rows follow each other without gaps.
        for (qsizetype i = 1; i < r.messages.size(); ++i) {
            MessageBubble *b = list.bubbleFor(r.messages.at(i).id);
            QCOMPARE(b->mapTo(&list, QPoint(0, 0)).y(), bottoms().at(i - 1));
        }

        r.messages.append(message(20, QStringLiteral("Miriam Vogel"), QStringLiteral("Arrived")));
        list.setRoom(r);
        QTRY_COMPARE(newestBottom(), bottom);
        QCOMPARE(list.bubbleFor(20)->mapTo(&list, QPoint(0, 0)).y(), bottoms().at(messages - 1));

        list.resize(size.width(), size.height() - 200);
        QTRY_COMPARE(newestBottom(), list.height() - MessageList::kPadding);
        list.resize(size);
        QTRY_COMPARE(newestBottom(), list.height() - MessageList::kPadding);

        // Long enough to scroll: it opens at the newest and its top is the oldest.
        for (int i = 0; i < 40; ++i) {
            r.messages.append(message(100 + i, QStringLiteral("Arben Krasniqi"),
                                      QStringLiteral("Line %1").arg(i)));
        }
        list.setRoom(r);
        QTRY_COMPARE(newestBottom(), list.height() - MessageList::kPadding);
        list.list()->scrollToTop();
        QTRY_VERIFY(list.bubbleFor(r.messages.first().id));
        QCOMPARE(list.bubbleFor(r.messages.first().id)->mapTo(&list, QPoint(0, 0)).y(),
                 MessageList::kPadding);
    }

    void wallpaperShowsTheDoodlesOfTheWholeArea_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void wallpaperShowsTheDoodlesOfTheWholeArea()
    {
        QFETCH(bool, dark);
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        // A colour no other test paints, so the first list draws the doodles.
        const QColor colour(dark ? 0x20 : 0xE8, 0x31, 0x42);
        MessageList list;
        list.resize(530, 410);
        list.setWallpaper(colour, true);
        const QImage shown = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage drawn(list.size(), QImage::Format_RGB32);
        drawn.fill(colour);
        QPainter painter(&drawn);
        ChatWallpaper::paintDoodles(painter, list.size(), dark);
        painter.end();
        QCOMPARE(shown.size(), drawn.size());
        // The same picture; where a doodle is cut by an edge of the list, its edge pixels
        // may be a shade apart.
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                const bool inner = x >= 40 && x < shown.width() - 70 && y < shown.height() - 50;
                const int tolerance = inner ? 0 : 1;
                if (std::abs(qRed(a) - qRed(b)) > tolerance ||
                    std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                    std::abs(qBlue(a) - qBlue(b)) > tolerance) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
                }
            }
        }
        QCOMPARE(list.doodlePaints(), 1);

        // A paint of a region of several rectangles (a frame the scroll bar cuts into) covers
        // each of them with the picture of the whole, and nothing outside them.
        const QRegion region =
            QRegion(0, 0, 530, 300) - QRegion(480, 0, 14, 300) + QRegion(100, 350, 60, 40);
        QCOMPARE(region.rectCount(), 3);
        const QRgb untouched = qRgb(1, 2, 3);
        QImage part(list.size(), QImage::Format_RGB32);
        part.fill(untouched);
        list.render(&part, QPoint(), region, QWidget::RenderFlags());
        for (int y = 0; y < part.height(); y += 3) {
            for (int x = 0; x < part.width(); x += 3) {
                const QRgb want = region.contains(QPoint(x, y)) ? shown.pixel(x, y) : untouched;
                if (part.pixel(x, y) != want) {
                    QFAIL(qPrintable(QStringLiteral("region pixel %1,%2").arg(x).arg(y)));
                }
            }
        }

        // Another list of the same colour and theme paints from the same doodles; another
        // colour draws them again.
        MessageList other;
        other.resize(300, 200);
        other.setWallpaper(colour, true);
        other.grab();
        QCOMPARE(other.doodlePaints(), 0);
        other.setWallpaper(colour.lighter(), true);
        other.grab();
        QCOMPARE(other.doodlePaints(), 1);
    }
};

VARNEL_TEST_MAIN(TestMessageList)

} // namespace tst_message_list

#include "tst_message_list.moc"
