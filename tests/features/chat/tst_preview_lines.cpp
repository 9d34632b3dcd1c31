// The one-line previews as they are painted: a conversation row and a reply quote of a
// message (or a draft) over two lines show one whole line, its first, cut with an
// ellipsis, at the normal and a larger text size; the pinned-message bar holds one line.

#include "base/clock.h"
#include "base/preview_line.h"
#include "features/chat/chat_list_rules.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

namespace tst_preview_lines {

using TestSupport::object;

namespace {

const QString kTwoLines = QStringLiteral("Happy journey\nsecond line");
// What a one-line preview of it shows (descenders and an ascender, so a cut edge shows).
const QString kShown = QStringLiteral("Happy journey…");

// Where two pictures of the same size differ.
QRect differing(const QImage &a, const QImage &b)
{
    QRect out;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                out |= QRect(x, y, 1, 1);
            }
        }
    }
    return out;
}

// The ink of texts drawn one after the other on one baseline.
QRect inkOnOneLine(const QList<std::pair<QFont, QString>> &runs)
{
    QRect out;
    int x = 0;
    for (const auto &[font, text] : runs) {
        const QFontMetrics fm(font);
        out |= fm.tightBoundingRect(text).translated(x, 0);
        x += fm.horizontalAdvance(text);
    }
    return out;
}

QImage picture(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage row(const QString &body, const QString &draft)
{
    ChatRoom room =
        ChatRoom::fromJson(object(R"({"id":1,"messages":[{"id":3,"message_type":""}]})"));
    if (!body.isNull()) {
        room.messages.edit(0).body = body;
    }
    if (!draft.isNull()) {
        room.draft = ChatDraft{draft};
    }
    const ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()),
                            QTimeZone::utc());
    const ChatList::TileContent content = ChatList::tileContent(
        room, UserProfile(), {}, clock, AppLocalizations::of(QStringLiteral("en")));
    ConversationTile tile;
    tile.bind(1, content, false, false, false, false, {}, {});
    tile.resize(420, tile.sizeHint().height());
    return picture(tile);
}

// A bubble answering a message of that body from a sender without a name, so that the
// quote's only text is the preview.
QImage quote(const QString &body)
{
    ChatMessage quoted;
    quoted.id = 8;
    quoted.messageType = QString();
    if (!body.isNull()) {
        quoted.body = body;
    }
    ChatMessage m;
    m.id = 9;
    m.body = QStringLiteral("Sure");
    m.replyTo = std::make_shared<ChatMessage>(quoted);
    MessageBubble bubble;
    bubble.bind(m, BubbleState());
    bubble.resize(420, bubble.heightForWidth(420));
    return picture(bubble);
}

void checkOneWholeLine(const QRect &ink, const QRect &expected)
{
    QVERIFY2(!ink.isEmpty(), "nothing drawn");
    const QString shape = QStringLiteral("ink %1×%2, one line %3×%4")
                              .arg(ink.width())
                              .arg(ink.height())
                              .arg(expected.width())
                              .arg(expected.height());
    QVERIFY2(std::abs(ink.height() - expected.height()) <= 1, qPrintable(shape));
    QVERIFY2(std::abs(ink.width() - expected.width()) <= 2, qPrintable(shape));
}

} // namespace

class TestPreviewLines : public QObject
{
    Q_OBJECT
private slots:
    void init() { _scale = Theme::instance().textScale(); }
    void cleanup() { Theme::instance().setTextScale(_scale); }

    void rowShowsOneWholeLine_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("draft");
        for (const double scale : {1.0, 1.25}) {
            const QString size = QString::number(int(scale * 100)) + QStringLiteral(" %");
            QTest::newRow(qPrintable(QStringLiteral("last message, ") + size)) << scale << false;
            QTest::newRow(qPrintable(QStringLiteral("draft, ") + size)) << scale << true;
        }
    }
    void rowShowsOneWholeLine()
    {
        QFETCH(double, scale);
        QFETCH(bool, draft);
        Theme::instance().setTextScale(scale);
        const QImage empty = row(QString(), QString());
        const QImage twoLines = draft ? row(QString(), kTwoLines) : row(kTwoLines, QString());
        QList<std::pair<QFont, QString>> runs;
        if (draft) {
            runs.append({Theme::instance().font(12, QFont::ExtraBold), QStringLiteral("Draft: ")});
        }
        runs.append({Theme::instance().font(12), kShown});
        checkOneWholeLine(differing(twoLines, empty), inkOnOneLine(runs));
        // Drawn as the first line with the ellipsis is.
        QVERIFY(twoLines == (draft ? row(QString(), kShown) : row(kShown, QString())));
    }

    void quoteShowsOneWholeLine_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("125 %") << 1.25;
    }
    void quoteShowsOneWholeLine()
    {
        QFETCH(double, scale);
        Theme::instance().setTextScale(scale);
        const QImage twoLines = quote(kTwoLines);
        checkOneWholeLine(differing(twoLines, quote(QString())),
                          inkOnOneLine({{Theme::instance().font(12), kShown}}));
        QVERIFY(twoLines == quote(kShown));
    }

    // The pinned-message bar holds one line of the message, also of a very long one.
    void pinnedBarHoldsOneLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two lines") << kTwoLines << kShown;
        QTest::newRow("a million characters")
            << QString(1000000, u'x')
            << QString(PreviewLine::kMaxLength, u'x') + QStringLiteral("…");
    }
    void pinnedBarHoldsOneLine()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        ChatMessage m;
        m.id = 9;
        m.body = body;
        PinnedMessageBar bar;
        bar.resize(600, bar.sizeHint().height());
        bar.setMessage(m);
        QCOMPARE(bar.previewText().size(), shown.size());
        QCOMPARE(bar.previewText(), shown);
    }

private:
    double _scale = 1;
};

VARNEL_TEST_MAIN(TestPreviewLines)

} // namespace tst_preview_lines

#include "tst_preview_lines.moc"
