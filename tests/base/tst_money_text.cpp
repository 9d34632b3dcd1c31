// Sums typed by the user read into whole cents, digit by digit, with the reason of each
// refusal.

#include "base/money_text.h"
#include "support/test_support.h"

#include <QTest>

#include <limits>

// Checks the conversion between decimal text and whole cents in both directions. One table pairs
// typed texts with the cents, refusal and at-least-one-unit answer expected from fromDecimalText;
// the other pairs cents with the text expected from centsText, and sums that are not negative are
// read back through the parser. Qt Test runs each _data slot before its namesake, and QFETCH finds
// a column by name and type, so both sides must agree. The metatype declaration lets Refusal be a
// column and has to stand outside the namespace.
Q_DECLARE_METATYPE(MoneyText::Refusal)

namespace tst_money_text {

using MoneyText::Refusal;

class TestMoneyText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cents_data();
    void cents();
    void centsText_data();
    void centsText();
};

void TestMoneyText::cents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents"); // -1: refused
    QTest::addColumn<Refusal>("refusal");
    // Judged on the text as typed, not on the rounded cents: "0.999" gives 100 cents and still
    // counts as less than one unit. Refused texts expect false.
    QTest::addColumn<bool>("atLeastOne");

    QTest::newRow("two decimals") << "50.00" << qint64(5000) << Refusal::none << true;
    // 1.005 * 100 as a double is 100.49999...; the text holds exactly half a cent.
    QTest::newRow("half a cent rounds up") << "1.005" << qint64(101) << Refusal::none << true;
    // Only the third decimal decides: 4 rounds down to 100. Rounding from the last digit inwards
    // would turn 49 into 5 and end at 101.
    QTest::newRow("below half a cent") << "1.0049" << qint64(100) << Refusal::none << true;
    QTest::newRow("comma separator") << "12,5" << qint64(1250) << Refusal::none << true;
    QTest::newRow("blanks around") << "  12.5 " << qint64(1250) << Refusal::none << true;
    // 1999 cents plus the round-up carries through both decimals into the whole part.
    QTest::newRow("rounds into the next euro") << "19.999" << qint64(2000) << Refusal::none << true;
    QTest::newRow("rounds to one euro but typed less")
        << "0.999" << qint64(100) << Refusal::none << false;
    QTest::newRow("twelve three four five") << "12.345" << qint64(1235) << Refusal::none << true;
    QTest::newRow("whole number") << "7" << qint64(700) << Refusal::none << true;
    QTest::newRow("fraction only") << ".5" << qint64(50) << Refusal::none << false;
    QTest::newRow("trailing separator") << "7." << qint64(700) << Refusal::none << true;
    QTest::newRow("plus sign") << "+3.10" << qint64(310) << Refusal::none << true;
    // A minus sign alone is no reason to refuse; "-0,01" below is refused because its amount is
    // not zero.
    QTest::newRow("minus zero is zero") << "-0.00" << qint64(0) << Refusal::none << false;
    // The largest qint64 count of cents. A double has 53 bits of precision and could not hold
    // these last digits.
    QTest::newRow("large but fits")
        << "92233720368547758.07" << qint64(9223372036854775807LL) << Refusal::none << true;

    QTest::newRow("empty") << "" << qint64(-1) << Refusal::empty << false;
    QTest::newRow("blank") << "   " << qint64(-1) << Refusal::empty << false;
    QTest::newRow("negative") << "-12.50" << qint64(-1) << Refusal::negative << false;
    QTest::newRow("negative with comma") << "-0,01" << qint64(-1) << Refusal::negative << false;
    QTest::newRow("infinity") << "Infinity" << qint64(-1) << Refusal::notFinite << false;
    // The word is recognised before the sign counts, so this is notFinite and not negative.
    QTest::newRow("negative infinity") << "-inf" << qint64(-1) << Refusal::notFinite << false;
    QTest::newRow("not a number word") << "NaN" << qint64(-1) << Refusal::notFinite << false;
    QTest::newRow("letters") << "abc" << qint64(-1) << Refusal::notANumber << false;
    QTest::newRow("exponent") << "1e3" << qint64(-1) << Refusal::notANumber << false;
    // A comma alone is a decimal separator, as in "12,5"; together with a point the text is
    // refused instead of guessed at.
    QTest::newRow("thousands separator")
        << "1,234.50" << qint64(-1) << Refusal::notANumber << false;
    QTest::newRow("separator alone") << "." << qint64(-1) << Refusal::notANumber << false;
    QTest::newRow("blank inside") << "12 50" << qint64(-1) << Refusal::notANumber << false;
    QTest::newRow("currency sign") << "12€" << qint64(-1) << Refusal::notANumber << false;
    QTest::newRow("too many digits")
        << "99999999999999999999" << qint64(-1) << Refusal::tooLarge << false;
    // The whole number itself fits in qint64, but times 100 it is 9223372036854775900, 93 above
    // the maximum.
    QTest::newRow("cents overflow")
        << "92233720368547759" << qint64(-1) << Refusal::tooLarge << false;
}

void TestMoneyText::cents()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(Refusal, refusal);
    QFETCH(bool, atLeastOne);
    const MoneyText::Cents read = MoneyText::fromDecimalText(text);
    QCOMPARE(read.refusal, refusal);
    QCOMPARE(read.ok(), cents >= 0);
    if (cents >= 0) {
        // A failed QCOMPARE leaves the slot, so this dereference is reached only when ok() was
        // true as expected.
        QCOMPARE(*read.cents, cents);
    } else {
        QVERIFY(!MoneyText::refusalText(refusal).isEmpty());
    }
    QCOMPARE(read.atLeastUnits(1), atLeastOne);
}

void TestMoneyText::centsText_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("one cent") << qint64(1) << "0.01";
    QTest::newRow("ten cents") << qint64(10) << "0.10";
    QTest::newRow("whole euros") << qint64(4900) << "49.00";
    QTest::newRow("euros and cents") << qint64(123456) << "1234.56";
    // The sign of a sum under one euro is kept although its whole part is 0.
    QTest::newRow("minus five cents") << qint64(-5) << "-0.05";
    // In C++ -150 % 100 is -50, so the sign must be written once and kept out of the decimals.
    QTest::newRow("minus one fifty") << qint64(-150) << "-1.50";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "92233720368547758.07";
    // Its magnitude is one more than the largest: no overflow on the way.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
}

void TestMoneyText::centsText()
{
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(MoneyText::centsText(cents), text);
    // What is written reads back to the same cents.
    if (cents >= 0) {
        // Negative sums are left out because the parser refuses them. Comparing the whole optional
        // lets a refused text fail the check without dereferencing an empty value.
        QCOMPARE(MoneyText::fromDecimalText(text).cents, std::optional<qint64>(cents));
    }
}

VARNEL_TEST_MAIN(TestMoneyText)

} // namespace tst_money_text

#include "tst_money_text.moc"
