/*
 * Turns the raw dates, numbers and colours of a post into display text and paint colours, and cuts
 * long text to a number of lines. A date goes through a lenient ISO parse and then an English
 * format, and a load's range is built from two such results. Colour work runs from hex text to a
 * colour, from there to its luminance, and on to a readable text colour. The functions share no
 * state, and missing or unreadable input ends in a dash, a fallback, the text itself or an empty
 * optional.
 */
#include "features/board/post_format.h"

#include "base/english_dates.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QTextLayout>
#include <cmath>

namespace PostFormat {

namespace {

std::optional<QDateTime> parseIso(QString text)
{
    // Only the first blank is swapped, so "2024-05-03 14:30" becomes "2024-05-03T14:30", which the
    // ISO parser takes. The parameter is a copy, so the caller's text stays as it was.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        text[blank] = QLatin1Char('T');
    }
    // Qt reads a date without a time as midnight; a zone designator gives a time in that
    // zone, none the local time.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<QString> formatFreightDateTime(const std::optional<QString> &value,
                                             const std::optional<QString> &fallback)
{
    const std::optional<QString> &chosen = value ? value : fallback;
    if (!chosen) {
        return std::nullopt;
    }
    const QString text = chosen->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QDateTime> parsed = parseIso(text);
    if (!parsed) {
        // The fallback goes out exactly as given, neither trimmed nor parsed, while the chosen
        // text was trimmed above.
        return fallback ? *fallback : text;
    }
    const QTime time = parsed->time();
    // Milliseconds don't count as a time of day, but seconds do although they are not printed:
    // 00:00:30 shows as "00:00" after the date.
    const bool withTime = time.hour() != 0 || time.minute() != 0 || time.second() != 0;
    return EnglishDates::locale().toString(*parsed, withTime ? QStringLiteral("d MMM yyyy, HH:mm")
                                                             : QStringLiteral("d MMM yyyy"));
}

QString formatLoadDateRange(const FreightLoad &load)
{
    const QString start =
        formatFreightDateTime(load.pickupAt, load.pickupDate).value_or(QStringLiteral("-"));
    const std::optional<QString> end = formatFreightDateTime(load.deliveryAt, load.deliveryDate);
    // The formatted texts are compared, not the moments, so two times within the same minute give
    // a single date.
    if (end && *end != start) {
        return start + QStringLiteral(" to ") + *end;
    }
    return start;
}

QString formatPostNumber(const std::optional<double> &value)
{
    if (!value || !std::isfinite(*value)) {
        return QStringLiteral("-");
    }
    return Json::decimalText(*value);
}

QColor sponsoredHighlightColor(const std::optional<QString> &text, const QColor &fallback)
{
    QString hex = text.value_or(QString()).trimmed();
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        hex.remove(hash, 1);
    }
    if (hex.size() != 6) {
        return fallback;
    }
    // Every one of the six must be a digit: a sign or a blank never reads as part of it.
    for (const QChar c : std::as_const(hex)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return fallback;
        }
    }
    // The top byte makes the colour opaque: "1A2B3C" becomes 0xFF1A2B3C. The digit check above
    // means the conversion can't fail here.
    return QColor::fromRgb(QRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
}

double relativeLuminance(const QColor &color)
{
    // Undoes the sRGB gamma before weighting. A grey of 0.5 becomes about 0.214, so it counts as
    // dark and onColor picks white for it.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor onColor(const QColor &color)
{
    return relativeLuminance(color) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QString elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0 || text.isEmpty()) {
        return text;
    }
    // Line breaks of the text break the layout's lines as the label shows them.
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int lines = 1;; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return text;
        }
        // The width decides how much text the line takes, so it must be set before textStart and
        // textLength are read.
        line.setLineWidth(width);
        if (lines < maxLines) {
            continue;
        }
        const int start = line.textStart();
        const bool more = start + line.textLength() < laid.size();
        layout.endLayout();
        if (!more) {
            return text;
        }
        // The last line shown: the rest up to its own line break, cut with an ellipsis.
        QString rest = text.mid(start);
        const qsizetype lineBreak = rest.indexOf(QLatin1Char('\n'));
        const QFontMetrics metrics(font);
        const QString ellipsis(QChar(0x2026));
        QString last =
            metrics.elidedText(lineBreak >= 0 ? rest.left(lineBreak) : rest, Qt::ElideRight, width);
        // elidedText adds no ellipsis when the piece fits by itself. With "a\nb" and one line, the
        // piece is "a", so the mark is added here to show that more follows, after dropping
        // characters until both fit.
        if (!last.endsWith(ellipsis)) {
            while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) {
                last.chop(1);
            }
            last += ellipsis;
        }
        return text.left(start) + last;
    }
}

} // namespace PostFormat
