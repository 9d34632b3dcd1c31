#include "features/chat/painted_text.h"

#include "ui/icon.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

// Layouts kept per widget; a widget shows a handful of texts at a time, and a box that
// changed size leaves its old layouts unused.
constexpr size_t kMaxEntries = 32;

constexpr int kHandledFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask |
                              Qt::TextSingleLine | Qt::TextDontClip | Qt::TextWordWrap |
                              Qt::TextWrapAnywhere;

// The alignment drawText applies: leading and trailing sides follow the direction, and
// so do left and right unless the alignment is absolute.
int visualAlignment(Qt::LayoutDirection direction, int flags)
{
    if (!(flags & Qt::AlignHorizontal_Mask)) {
        flags |= Qt::AlignLeft;
    }
    if (direction == Qt::RightToLeft && !(flags & Qt::AlignAbsolute)) {
        if (flags & Qt::AlignLeft) {
            flags = (flags & ~Qt::AlignLeft) | Qt::AlignRight;
        } else if (flags & Qt::AlignRight) {
            flags = (flags & ~Qt::AlignRight) | Qt::AlignLeft;
        }
    }
    return flags;
}

} // namespace

struct PaintedTexts::Entry
{
    QString text;
    QFont font;
    int dpi = 0;
    QSizeF size;
    int flags = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
};

PaintedTexts::PaintedTexts() = default;
PaintedTexts::~PaintedTexts() = default;

void PaintedTexts::clear()
{
    _entries.clear();
    _measures.clear();
}

PaintedTexts::Entry *PaintedTexts::_find(QPainter &painter, const QFont &font, const QRectF &rect,
                                         int flags, const QString &text,
                                         Qt::LayoutDirection direction)
{
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    for (const std::unique_ptr<Entry> &e : _entries) {
        if (e->flags == flags && e->size == rect.size() && e->direction == direction &&
            e->dpi == dpi && e->text == text && e->font == font) {
            return e.get();
        }
    }
    if (_entries.size() >= kMaxEntries) {
        _entries.erase(_entries.begin());
    }
    auto made = std::make_unique<Entry>();
    Entry &e = *made;
    e.text = text;
    e.font = font;
    e.dpi = dpi;
    e.size = rect.size();
    e.flags = flags;
    e.direction = direction;

    // The text as drawText prepares it: returns and, on one line, line feeds become
    // blanks, other line feeds break the line, tabs become blanks.
    const bool singleLine = flags & Qt::TextSingleLine;
    QString shown = text;
    for (QChar &c : shown) {
        if (c == u'\r' || (singleLine && c == u'\n') || c == u'\t') {
            c = u' ';
        } else if (c == u'\n') {
            c = QChar::LineSeparator;
        }
    }
    e.layout.setText(shown);
    e.layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft); // aligned when drawn
    if (flags & Qt::TextWrapAnywhere) {
        option.setWrapMode(QTextOption::WrapAnywhere);
    }
    e.layout.setTextOption(option);
    e.layout.setCacheEnabled(true);

    const bool wrap = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    const bool dontClip = flags & Qt::TextDontClip;
    const qreal lineWidth = wrap ? std::max<qreal>(0, rect.width()) : qreal(0x01000000);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal width = 0;
    e.layout.beginLayout();
    for (;;) {
        QTextLine line = e.layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        height += leading;
        // Lines start on whole pixels.
        height = qCeil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (!dontClip && height >= rect.height()) {
            break;
        }
    }
    e.layout.endLayout();
    e.width = width;
    e.height = height;
    _entries.push_back(std::move(made));
    return _entries.back().get();
}

void PaintedTexts::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    const QFont font = painter.font();
    const Qt::LayoutDirection direction = painter.layoutDirection();
    const int aligned = visualAlignment(direction, flags);
    if (text.isEmpty()) {
        return;
    }
    if ((flags & ~kHandledFlags) || (aligned & (Qt::AlignRight | Qt::AlignJustify)) ||
        font.underline() || font.overline() || font.strikeOut() ||
        text.contains(QChar(ushort(0x9c)))) {
        painter.drawText(rect, flags, text);
        return;
    }
    const Entry *e = _find(painter, font, rect, flags, text, direction);

    qreal yoff = 0;
    if (aligned & Qt::AlignBottom) {
        yoff = rect.height() - e->height;
    } else if (aligned & Qt::AlignVCenter) {
        yoff = (rect.height() - e->height) / 2;
    }
    qreal xoff = 0;
    if (aligned & Qt::AlignHCenter) {
        xoff = (rect.width() - e->width) / 2;
    }
    const QRectF bounds(rect.x() + xoff, rect.y() + yoff, e->width, e->height);
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < e->layout.lineCount(); ++i) {
        const QTextLine line = e->layout.lineAt(i);
        qreal x = 0;
        if (aligned & Qt::AlignHCenter) {
            x = (rect.width() - line.horizontalAdvance()) / 2;
        }
        line.draw(&painter, QPointF(rect.x() + x, rect.y() + yoff));
    }
    if (clip) {
        painter.restore();
    }
}

void PaintedTexts::drawIcon(QPainter &painter, const QRectF &rect, const QString &name,
                            const QColor &color)
{
    if (name.isEmpty()) {
        return;
    }
    // The ligature turns the whole name into one glyph of the font's em size.
    const int size = int(std::min(rect.width(), rect.height()));
    painter.save();
    painter.setFont(Icon::font(size));
    painter.setPen(color);
    const QRectF box(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
    draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, name);
    painter.restore();
}

void PaintedTexts::drawElided(QPainter &painter, const QRectF &rect, int alignment,
                              const QString &text)
{
    const QFont font = painter.font();
    // A text that overflows by less than two pixels is drawn whole.
    if (advance(font, text) <= rect.width() + 2.0) {
        draw(painter, rect.adjusted(0, 0, 2, 0), alignment | Qt::TextSingleLine | Qt::TextDontClip,
             text);
        return;
    }
    draw(painter, rect, alignment | Qt::TextSingleLine,
         _measured(Measure::elidedF, font, text, rect.width()).shown);
}

PaintedTexts::Measured &PaintedTexts::_measured(Measure measure, const QFont &font,
                                                const QString &text, qreal width)
{
    for (Measured &m : _measures) {
        if (m.measure == measure && m.width == width && m.text == text && m.font == font) {
            return m;
        }
    }
    if (_measures.size() >= kMaxEntries) {
        _measures.erase(_measures.begin());
    }
    Measured m{measure, font, text, width, QString(), 0};
    switch (measure) {
    case Measure::elided:
        m.shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, int(width));
        break;
    case Measure::elidedF:
        m.shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        break;
    case Measure::advance:
        m.advance = QFontMetricsF(font).horizontalAdvance(text);
        break;
    case Measure::elidedWhenWider: {
        const QFontMetricsF fm(font);
        m.shown =
            fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, width) : text;
        break;
    }
    }
    _measures.push_back(std::move(m));
    return _measures.back();
}

QString PaintedTexts::elided(const QFont &font, const QString &text, int width)
{
    return _measured(Measure::elided, font, text, width).shown;
}

qreal PaintedTexts::advance(const QFont &font, const QString &text)
{
    return _measured(Measure::advance, font, text, 0).advance;
}

QString PaintedTexts::elidedWhenWider(const QFont &font, const QString &text, qreal width)
{
    return _measured(Measure::elidedWhenWider, font, text, width).shown;
}
