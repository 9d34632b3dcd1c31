// A text as a one-line preview: its first line whatever ends it, an ellipsis when more
// follows, and a long text cut to its head between two characters as the user sees them.

#include "base/preview_line.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_preview_line {

using PreviewLine::kMaxLength;

// Checks the one-line preview that PreviewLine::of makes of a text. The first table covers what
// ends a line, how blanks around it are treated and when an ellipsis is due. The second builds its
// texts from kMaxLength, so that the cut falls beside or inside characters made of several code
// units and the rows follow the constant when it changes. Lengths are UTF-16 code units, as
// QString counts them, and the ellipsis comes on top of kMaxLength.
class TestPreviewLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstLine_data();
    void firstLine();
    void longTextIsCutBetweenCharacters_data();
    void longTextIsCutBetweenCharacters();
};

void TestPreviewLine::firstLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    QTest::newRow("one line") << "Hello there"
                              << "Hello there";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line feed") << "Hello there\nsecond line"
                               << "Hello there…";
    QTest::newRow("CR LF") << "Hello there\r\nsecond line"
                           << "Hello there…";
    QTest::newRow("CR") << "Hello there\rsecond line"
                        << "Hello there…";
    QTest::newRow("line separator")
        << QStringLiteral("Hello there\u2028second line") << "Hello there…";
    QTest::newRow("paragraph separator")
        << QStringLiteral("Hello there\u2029second line") << "Hello there…";
    QTest::newRow("next line") << QStringLiteral("Hello there\u0085second line") << "Hello there…";
    // Blanks at the end of the line go before the ellipsis is added, so it touches the last word.
    QTest::newRow("blanks before the break") << "Hello there  \t\n  second"
                                             << "Hello there…";
    // The ellipsis promises more text to read; blanks and breaks alone do not earn one.
    QTest::newRow("only blanks after the break") << "Hello there\n \n\t"
                                                 << "Hello there";
    // Leading breaks and blanks are skipped, so the preview is the first line with content and not
    // an empty one.
    QTest::newRow("breaks in front") << "\n\r\n  Hello there"
                                     << "Hello there";
    QTest::newRow("tab inside the line") << "Rate\t1,250 EUR\nok"
                                         << "Rate\t1,250 EUR…";
    QTest::newRow("emoji before the break")
        << QStringLiteral("Truck 🚚\n🚚") << QStringLiteral("Truck 🚚…");
}

void TestPreviewLine::firstLine()
{
    QFETCH(QString, text);
    QFETCH(QString, preview);
    QCOMPARE(PreviewLine::of(text), preview);
}

void TestPreviewLine::longTextIsCutBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    const QString ellipsis = QStringLiteral("…");
    const QString full(kMaxLength, u'a');
    QTest::newRow("a million characters") << QString(1000000, u'a') << full + ellipsis;
    QTest::newRow("exactly the head") << full << full;
    // The first line fits whole; the ellipsis is due to the text after the break, not to a cut.
    QTest::newRow("line break right after the head")
        << full + QStringLiteral("\nmore") << full + ellipsis;
    // The cut and the line break both call for an ellipsis, yet only one may appear.
    QTest::newRow("long first line of a long text")
        << full + QString(5000, u'b') + QStringLiteral("\nmore") << full + ellipsis;
    // 🚚 is two code units: the head would end between them.
    QTest::newRow("emoji at the cut")
        << QString(kMaxLength - 1, u'a') + QStringLiteral("🚚 on the road")
        << QString(kMaxLength - 1, u'a') + ellipsis;
    QTest::newRow("emoji ending at the cut")
        << QString(kMaxLength - 2, u'a') + QStringLiteral("🚚 on the road")
        << QString(kMaxLength - 2, u'a') + QStringLiteral("🚚") + ellipsis;
    // A flag is two code points of two units each. The cut falls between them, which splits no
    // surrogate pair but would still break the flag, so all four units go.
    QTest::newRow("flag across the cut")
        << QString(kMaxLength - 2, u'a') + QStringLiteral("🇩🇪 Berlin")
        << QString(kMaxLength - 2, u'a') + ellipsis;
    // The plain e would just fit as the last unit, but its accent follows as a separate code
    // point. Both are dropped, since the user sees them as one character.
    QTest::newRow("combining accent after the cut")
        << QString(kMaxLength - 1, u'a') + QStringLiteral("e\u0301 and more")
        << QString(kMaxLength - 1, u'a') + ellipsis;
    // The first emoji and its joiner take 2 + 1 units and end exactly at the limit. The joined
    // sequence counts as one character, so all eight units are left out.
    QTest::newRow("joined emoji across the cut")
        << QString(kMaxLength - 3, u'a') + QStringLiteral("👩\u200D👩\u200D👧 family")
        << QString(kMaxLength - 3, u'a') + ellipsis;
}

void TestPreviewLine::longTextIsCutBetweenCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, preview);
    const QString shown = PreviewLine::of(text);
    // Sizes come first so that a wrong cut is reported as two numbers before long texts are
    // compared.
    QCOMPARE(shown.size(), preview.size());
    QCOMPARE(shown, preview);
}

VARNEL_TEST_MAIN(TestPreviewLine)

} // namespace tst_preview_line

#include "tst_preview_line.moc"
