#pragma once

// How the board's cards (and the posting screens) write a post's dates, numbers and
// sponsored colours. Pure functions, no widgets.

#include "core/models/board_models.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace PostFormat {

// A date-time text as "d MMM yyyy, HH:mm", or "d MMM yyyy" when its time of day is zero,
// with English month names in every language. `value` is used when present, else
// `fallback`; blank gives none. A time with a zone designator stays in that zone; one
// without is local. Text that does not read as ISO-8601 (the first blank may stand for
// the "T") gives the fallback when there is one, else the trimmed text.
std::optional<QString> formatFreightDateTime(const std::optional<QString> &value,
                                             const std::optional<QString> &fallback);

// The pickup-to-delivery text of a load: "start to end", or only the start when there is
// no end or it reads the same; "-" when there is no pickup.
QString formatLoadDateRange(const FreightLoad &load);

// A weight, capacity or rate as its shortest exact decimal with a fraction part
// ("24000.0", "1250.5"); "-" when missing or not a finite number.
QString formatPostNumber(const std::optional<double> &value);

// The colour of a "#RRGGBB" text (blanks around it and the first "#" ignored), or
// `fallback` when the text is missing or not six hexadecimal digits.
QColor sponsoredHighlightColor(const std::optional<QString> &text, const QColor &fallback);

// The WCAG relative luminance of an sRGB colour (alpha ignored).
double relativeLuminance(const QColor &color);

// Black on colours whose relative luminance is above 0.5, else white.
QColor onColor(const QColor &color);

// The text as it fits in `maxLines` lines of `width` pixels, wrapped at words: unchanged
// when it fits, else cut in its last line with an ellipsis.
QString elideToLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace PostFormat
