/*
 * Formats dates and moments by the caller's pattern through one US English locale, built on first
 * use and then shared.
 */
#include "base/english_dates.h"

namespace EnglishDates {

const QLocale &locale()
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english;
}

QString format(const QDate &date, const QString &pattern)
{
    return locale().toString(date, pattern);
}

QString format(const QDateTime &moment, const QString &pattern)
{
    return locale().toString(moment, pattern);
}

} // namespace EnglishDates
