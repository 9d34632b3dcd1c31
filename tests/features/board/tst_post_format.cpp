// The dates, numbers and colours the board's cards write: one table per rule.

#include "features/board/post_format.h"
#include "support/test_support.h"

#include <QTextLayout>

#include <limits>

namespace tst_post_format {

using namespace PostFormat;

// Qt Test runs each private slot as a test and uses the slot of the same name plus _data to fill
// its table, so the two names must change together. A test slot runs once per row and fetches its
// columns by name and type. Because Q_OBJECT stands in a .cpp, the generated .moc has to be
// included at the end.
class TstPostFormat : public QObject
{
    Q_OBJECT
private slots:
    void freightDateTime_data();
    void freightDateTime();
    void loadDateRange_data();
    void loadDateRange();
    void numbers_data();
    void numbers();
    void highlightColour_data();
    void highlightColour();
    void onColour_data();
    void onColour();
    void elideToLines_data();
    void elideToLines();
};

void TstPostFormat::freightDateTime_data()
{
    QTest::addColumn<QString>("value"); // "<none>" for a missing value
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected"); // "<none>" when none
    QTest::newRow("time with a blank") << "2026-03-02 08:30:00"
                                       << "<none>"
                                       << "2 Mar 2026, 08:30";
    QTest::newRow("time with T") << "2026-03-02T08:30:00"
                                 << "<none>"
                                 << "2 Mar 2026, 08:30";
    QTest::newRow("midnight has no time") << "2026-03-02T00:00:00"
                                          << "<none>"
                                          << "2 Mar 2026";
    // Seconds decide whether a time is shown although they are never printed: 00:00:05 is not
    // midnight, so the card reads 00:00 instead of dropping the time.
    QTest::newRow("seconds count as a time") << "2026-03-02T00:00:05"
                                             << "<none>"
                                             << "2 Mar 2026, 00:00";
    QTest::newRow("date only") << "2026-03-04"
                               << "<none>"
                               << "4 Mar 2026";
    // The clock time is printed as written. A conversion to a zone ahead of UTC would turn 23:15Z
    // on 31 December into a date in the next year.
    QTest::newRow("zone kept, not converted") << "2026-12-31T23:15:00Z"
                                              << "<none>"
                                              << "31 Dec 2026, 23:15";
    QTest::newRow("offset kept") << "2026-09-01T07:45:00+02:00"
                                 << "<none>"
                                 << "1 Sep 2026, 07:45";
    QTest::newRow("blanks around") << "  2026-03-04  "
                                   << "<none>"
                                   << "4 Mar 2026";
    QTest::newRow("missing value takes the fallback") << "<none>"
                                                      << "2026-03-04"
                                                      << "4 Mar 2026";
    // A blank value differs from a missing one: a missing value lets the fallback step in, while a
    // blank one gives no result even though a good fallback is there.
    QTest::newRow("blank value is none") << "   "
                                         << "2026-03-04"
                                         << "<none>";
    QTest::newRow("nothing at all") << "<none>"
                                    << "<none>"
                                    << "<none>";
    // The fallback wins over the unreadable value even when it is no full date itself; it then
    // appears as it stands.
    QTest::newRow("unreadable shows the fallback") << "next week"
                                                   << "2026-03"
                                                   << "2026-03";
    // With nothing to fall back on, the raw text is shown, but trimmed of the blanks around it.
    QTest::newRow("unreadable without fallback shows the text") << " next week "
                                                                << "<none>"
                                                                << "next week";
    QTest::newRow("month only is not a date") << "2026-03"
                                              << "<none>"
                                              << "2026-03";
}

void TstPostFormat::freightDateTime()
{
    QFETCH(QString, value);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    const auto none = QStringLiteral("<none>");
    const std::optional<QString> v = value == none ? std::nullopt : std::optional(value);
    const std::optional<QString> f = fallback == none ? std::nullopt : std::optional(fallback);
    // An empty result is turned back into the table's marker, so one string comparison covers both
    // outcomes, and a failure prints readable text.
    QCOMPARE(formatFreightDateTime(v, f).value_or(none), expected);
}

void TstPostFormat::loadDateRange_data()
{
    QTest::addColumn<QString>("pickupAt");
    QTest::addColumn<QString>("pickupDate");
    QTest::addColumn<QString>("deliveryAt"); // "<none>" for none
    QTest::addColumn<QString>("deliveryDate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("time to date") << "2026-03-02 08:30:00"
                                  << "2026-03-02"
                                  << "2026-03-04"
                                  << "2026-03-04"
                                  << "2 Mar 2026, 08:30 to 4 Mar 2026";
    // The two stored texts differ, yet both format to "2 Mar 2026". The end is dropped because the
    // formatted texts match, not the stored ones.
    QTest::newRow("same text shows the start only") << "2026-03-02"
                                                    << "2026-03-02"
                                                    << "2026-03-02T00:00:00"
                                                    << "2026-03-02"
                                                    << "2 Mar 2026";
    QTest::newRow("no delivery") << "2026-03-02"
                                 << "2026-03-02"
                                 << "<none>"
                                 << "<none>"
                                 << "2 Mar 2026";
    QTest::newRow("no pickup") << ""
                               << ""
                               << "<none>"
                               << "<none>"
                               << "-";
    // A missing start keeps its place as a dash, so a lone delivery date can't be read as the
    // pickup.
    QTest::newRow("no pickup, a delivery") << ""
                                           << ""
                                           << "2026-03-04"
                                           << "2026-03-04"
                                           << "- to 4 Mar 2026";
    QTest::newRow("unreadable delivery as stored") << "2026-03-02"
                                                   << "2026-03-02"
                                                   << "soon"
                                                   << "<none>"
                                                   << "2 Mar 2026 to soon";
}

void TstPostFormat::loadDateRange()
{
    QFETCH(QString, pickupAt);
    QFETCH(QString, pickupDate);
    QFETCH(QString, deliveryAt);
    QFETCH(QString, deliveryDate);
    QFETCH(QString, expected);
    FreightLoad load;
    load.pickupAt = pickupAt;
    load.pickupDate = pickupDate;
    // The delivery fields are set only when the row has a value; otherwise they keep the state a
    // new FreightLoad gives them, which is how "no delivery" is expressed. The pickup fields are
    // always set, with empty text standing for none.
    if (deliveryAt != QLatin1String("<none>")) {
        load.deliveryAt = deliveryAt;
    }
    if (deliveryDate != QLatin1String("<none>")) {
        load.deliveryDate = deliveryDate;
    }
    QCOMPARE(formatLoadDateRange(load), expected);
}

void TstPostFormat::numbers_data()
{
    QTest::addColumn<double>("value");
    // A separate flag is needed because no double is free to mean "missing": zero, infinity and
    // NaN are all tested as real inputs.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 24000.0 << true << "24000.0";
    QTest::newRow("fraction") << 1250.5 << true << "1250.5";
    QTest::newRow("shortest exact") << 0.1 << true << "0.1";
    QTest::newRow("zero") << 0.0 << true << "0.0";
    QTest::newRow("negative") << -4.0 << true << "-4.0";
    // Qt's default number format would switch to an exponent here and give 1e+20; the card must
    // spell out all the digits and still add ".0".
    QTest::newRow("large stays plain") << 1e20 << true << "100000000000000000000.0";
    // The 0.0 is only a filler, since the flag is false. Compare the "zero" row, where the same
    // number is present and prints as "0.0".
    QTest::newRow("missing") << 0.0 << false << "-";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << true << "-";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << true << "-";
}

void TstPostFormat::numbers()
{
    QFETCH(double, value);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    QCOMPARE(formatPostNumber(present ? std::optional(value) : std::nullopt), expected);
}

void TstPostFormat::highlightColour_data()
{
    QTest::addColumn<QString>("text");     // "<none>" for none
    QTest::addColumn<QString>("expected"); // "#rrggbb", or "fallback"
    QTest::newRow("with hash") << "#1A73E8"
                               << "#1a73e8";
    QTest::newRow("lower case with blanks") << "  1a73e8  "
                                            << "#1a73e8";
    QTest::newRow("without hash") << "1A73E8"
                                  << "#1a73e8";
    QTest::newRow("five digits") << "#1A73E"
                                 << "fallback";
    QTest::newRow("not hexadecimal") << "#GGGGGG"
                                     << "fallback";
    // QColor itself reads eight digits as alpha followed by red, green and blue, so this text must
    // be turned down before it gets that far.
    QTest::newRow("eight digits") << "#FF1A73E8"
                                  << "fallback";
    // Six characters follow the hash, so a length check alone lets this through; number parsers
    // that accept a sign would too. Each character has to be a hexadecimal digit.
    QTest::newRow("sign in the digits") << "#-1A73E"
                                        << "fallback";
    // The blank is inside the text, so trimming the ends doesn't remove it.
    QTest::newRow("blank in the digits") << "1A73E #"
                                         << "fallback";
    QTest::newRow("empty") << ""
                           << "fallback";
    QTest::newRow("none") << "<none>"
                          << "fallback";
}

void TstPostFormat::highlightColour()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // This colour, #123456, matches no readable row of the table, so a fallback result can't be
    // mistaken for a parsed one.
    const QColor fallback(0x12, 0x34, 0x56);
    const std::optional<QString> t =
        text == QLatin1String("<none>") ? std::nullopt : std::optional(text);
    const QColor colour = sponsoredHighlightColor(t, fallback);
    // Alpha is checked on its own because name() gives only #rrggbb and would hide a transparent
    // result. The same call writes lower case, which is why the table expects #1a73e8 for 1A73E8.
    QCOMPARE(colour.alpha(), 255);
    QCOMPARE(colour.name(), expected == QLatin1String("fallback") ? fallback.name() : expected);
}

void TstPostFormat::onColour_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("pure yellow") << QColor(0xFF, 0xFF, 0x00) << QColor(Qt::black);
    QTest::newRow("dark navy") << QColor(0x0B, 0x1F, 0x4D) << QColor(Qt::white);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    // Each channel is 128 of 255, about 0.502, so a plain cut at half brightness would choose
    // black. This row pins the boundary on the other side.
    QTest::newRow("mid grey is dark") << QColor(0x80, 0x80, 0x80) << QColor(Qt::white);
    QTest::newRow("brand blue") << QColor(0x15, 0x65, 0xC0) << QColor(Qt::white);
    QTest::newRow("light green") << QColor(0x9C, 0xFF, 0x9C) << QColor(Qt::black);
}

void TstPostFormat::onColour()
{
    QFETCH(QColor, background);
    QFETCH(QColor, expected);
    QCOMPARE(onColor(background), expected);
}

void TstPostFormat::elideToLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    // The trailing blank matters: the "two lines fit" row expects the text back unchanged, so text
    // that fits must not be trimmed.
    const QString sentence = QStringLiteral("Pallets exchanged at the ramp, call an hour ahead. ");
    QTest::newRow("fits") << QStringLiteral("Tail lift needed.") << 2 << false;
    QTest::newRow("two lines fit") << sentence << 2 << false;
    QTest::newRow("long text") << sentence.repeated(6) << 2 << true;
    // The words are far too short to wrap, so only the breaks make this four lines against the two
    // allowed.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\nthree\nfour") << 2 << true;
    // With no blank to break at, this word must be split inside to fill the lines before it is
    // cut.
    QTest::newRow("one word longer than the width") << QString(400, QLatin1Char('x')) << 2 << true;
    QTest::newRow("empty") << QString() << 2 << false;
}

void TstPostFormat::elideToLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    QFont font;
    // A size in pixels keeps the text's width from following the screen's resolution, as a size in
    // points would.
    font.setPixelSize(14);
    const int width = 260;
    // The namespace must be spelled out: inside this class the plain name finds the test slot,
    // which hides the function under test.
    const QString shown = PostFormat::elideToLines(text, font, width, lines);
    // Text that fits must come back exactly, without an ellipsis; the remaining checks concern cut
    // text only.
    if (!cut) {
        QCOMPARE(shown, text);
        return;
    }
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() < text.size());
    // What is shown takes no more lines than allowed.
    QString laid = shown;
    // QTextLayout starts a new line at a line separator, not at '\n'. Without the swap, text with
    // breaks would be counted as fewer lines than it takes.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    // The default mode breaks only between words, so the 400-letter word would overflow as a
    // single line and the count would prove nothing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine(), which continues from there and returns an invalid line once the text is
        // used up.
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    QVERIFY2(count <= lines, qPrintable(QString::number(count)));
}

VARNEL_TEST_MAIN(TstPostFormat)

} // namespace tst_post_format

#include "tst_post_format.moc"
