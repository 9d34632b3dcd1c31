/*
 * Converts between decimal text and whole cents with integer arithmetic alone. Parsing strips
 * blanks and a sign, then scans the text so that just ASCII digits and at most one separator
 * remain, which lets the sums after it read digits unchecked. A refused text yields no cents but a
 * reason, which refusalText puts into words.
 */
#include "base/money_text.h"

#include <limits>

namespace MoneyText {

namespace {

Cents refused(Refusal refusal)
{
    Cents out;
    out.refusal = refusal;
    return out;
}

bool isNonFiniteWord(const QString &text)
{
    static const QStringList words{QStringLiteral("inf"), QStringLiteral("infinity"),
                                   QStringLiteral("nan")};
    return words.contains(text, Qt::CaseInsensitive);
}

} // namespace

QString centsText(qint64 cents)
{
    const bool negative = cents < 0;
    // Unsigned, so that the smallest qint64 has a magnitude too.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    // The remainder is padded to two digits, so 5 gives "0.05". The sign is written separately
    // because -5 has zero whole units to carry it.
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

Cents fromDecimalText(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty()) {
        return refused(Refusal::empty);
    }
    bool minus = false;
    if (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) {
        minus = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    // Tested after the sign is removed, so "-inf" counts as not finite; the scan below would
    // refuse it as not a number.
    if (isNonFiniteWord(text)) {
        return refused(Refusal::notFinite);
    }
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (separator >= 0) {
                return refused(Refusal::notANumber);
            }
            separator = i;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return refused(Refusal::notANumber);
        }
    }
    const QString whole = separator < 0 ? text : text.left(separator);
    const QString fraction = separator < 0 ? QString() : text.mid(separator + 1);
    // A bare sign or a lone separator ends here.
    if (whole.isEmpty() && fraction.isEmpty()) {
        return refused(Refusal::notANumber);
    }

    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 units = 0;
    for (const QChar c : whole) {
        const int digit = c.digitValue();
        // Checked before multiplying, because signed overflow is undefined: units * 10 + digit
        // fits exactly when units is at most (kMax - digit) / 10.
        if (units > (kMax - digit) / 10) {
            return refused(Refusal::tooLarge);
        }
        units = units * 10 + digit;
    }
    // Cents from the first two fraction digits; the third decides the rounding, and a half
    // (5 followed by anything) rounds away from zero.
    const int tenths = fraction.size() > 0 ? fraction.at(0).digitValue() : 0;
    const int hundredths = fraction.size() > 1 ? fraction.at(1).digitValue() : 0;
    const bool roundUp = fraction.size() > 2 && fraction.at(2).digitValue() >= 5;
    bool anyFraction = false;
    for (const QChar c : fraction) {
        anyFraction = anyFraction || c != QLatin1Char('0');
    }
    // Can reach 100: "0.999" gives 90 + 9 + 1, which the sum below carries into a full unit while
    // wholeUnits stays 0.
    const qint64 fractionCents = tenths * 10 + hundredths + (roundUp ? 1 : 0);
    if (units > (kMax - fractionCents) / 100) {
        return refused(Refusal::tooLarge);
    }
    const qint64 cents = units * 100 + fractionCents;
    // Looks at the rounded cents: "-0.00" is accepted as zero, while "-0.005" rounds to one cent
    // and is refused.
    if (minus && cents != 0) {
        return refused(Refusal::negative);
    }
    Cents out;
    out.cents = cents;
    out.wholeUnits = units;
    out.hasFraction = anyFraction;
    return out;
}

QString refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::none:
        return {};
    case Refusal::empty:
        return QStringLiteral("Enter an amount.");
    case Refusal::notANumber:
        return QStringLiteral("Enter the amount as a number, such as 12.50.");
    case Refusal::notFinite:
        return QStringLiteral("Enter a finite amount.");
    case Refusal::negative:
        return QStringLiteral("The amount cannot be negative.");
    case Refusal::tooLarge:
        return QStringLiteral("The amount is too large.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace MoneyText
