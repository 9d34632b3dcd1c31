#include "base/preview_line.h"

#include <QTextBoundaryFinder>

namespace {

const QChar kEllipsis(0x2026);

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
        return true;
    default:
        return false;
    }
}

// How far past the cut the boundary finder looks, so that a mark combining with the
// character before the cut is seen.
constexpr qsizetype kLookahead = 32;

} // namespace

namespace PreviewLine {

QString of(QStringView text)
{
    const QStringView head = text.first(std::min(text.size(), kMaxLength + kLookahead));
    qsizetype start = 0;
    while (start < head.size() && head.at(start).isSpace()) {
        ++start;
    }
    qsizetype end = start;
    while (end < head.size() && end < kMaxLength && !isLineEnd(head.at(end))) {
        ++end;
    }
    bool cut = end < text.size();
    if (end == kMaxLength && end < head.size() && !isLineEnd(head.at(end))) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
        graphemes.setPosition(int(end));
        if (!graphemes.isAtBoundary()) {
            end = std::max<qsizetype>(start, graphemes.toPreviousBoundary());
        }
    }
    if (cut && end < head.size()) {
        // Only blanks after the line: nothing more to show.
        qsizetype next = end;
        while (next < head.size() && head.at(next).isSpace()) {
            ++next;
        }
        cut = next < text.size();
    }
    while (end > start && head.at(end - 1).isSpace()) {
        --end;
    }
    QString line = head.sliced(start, end - start).toString();
    if (cut) {
        line += kEllipsis;
    }
    return line;
}

} // namespace PreviewLine
