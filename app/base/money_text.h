#pragma once

// Sums of money typed by the user, read digit by digit into whole cents. The text never
// goes through a binary double: "1.005" is exactly one euro and half a cent and rounds to
// 101, where 1.005 * 100 as a double gives 100.49999... and 100.

#include <QString>

#include <optional>

namespace MoneyText {

enum class Refusal {
    none,
    empty,      // nothing but blanks
    notANumber, // letters, two separators, a sign in the middle, an exponent
    notFinite,  // "Infinity", "NaN" and the like
    negative,   // a minus sign before a sum that is not zero
    tooLarge,   // more cents than a 64-bit integer holds
};

struct Cents
{
    // The sum in cents, rounded to the nearest cent with halves away from zero; none when
    // the text was refused.
    std::optional<qint64> cents;
    // The whole units typed before the separator (12 for "12.99"), so that a lower bound
    // on what was typed is checked on the text, not on the rounded cents (0.999 is below 1
    // although it rounds to 100 cents).
    qint64 wholeUnits = 0;
    // Whether any digit after the separator is not zero.
    bool hasFraction = false;
    Refusal refusal = Refusal::none;

    bool ok() const { return cents.has_value(); }
    // The typed amount is at least `units` whole units.
    bool atLeastUnits(qint64 units) const { return ok() && wholeUnits >= units; }
};

// Reads a decimal sum: blanks around it are ignored, an optional leading "+", digits with
// at most one decimal separator (a point, or a comma as German and Albanian write it), and
// digits on at least one side of it ("12,5", ".5" and "7." read). Thousands separators are
// not read: "1,234.5" is refused rather than guessed.
Cents fromDecimalText(const QString &text);

// Whole cents as a decimal text with two fraction digits and no currency: 4900 gives
// "49.00", -5 gives "-0.05".
QString centsText(qint64 cents);

// The English words of a refusal, for logs and field errors.
QString refusalText(Refusal refusal);

} // namespace MoneyText
