#pragma once

// Dates are shown by fixed patterns with English month names in every language. They all go
// through one locale: the English locales differ in their abbreviations (the British one
// writes September as "Sept"), so screens that chose their own showed the same date two ways.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace EnglishDates {

// The locale of every shown date ("Sep", "Mon").
const QLocale &locale();

QString format(const QDate &date, const QString &pattern);
QString format(const QDateTime &moment, const QString &pattern);

} // namespace EnglishDates
