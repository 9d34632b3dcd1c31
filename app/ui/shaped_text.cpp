/*
 * Draws text as QPainter::drawText would, but keeps the shaped lines so that repeated paints skip
 * shaping. draw() first hands the cases it does not cover to QPainter, then reuses its own layout,
 * then one from a shared cache, and shapes anew only when neither fits. Alignment offsets and
 * clipping are worked out at each draw, since a layout knows the size of its box but not its
 * position. The eliding variant decides which string to show and passes it to the same drawing
 * code.
 */
#include "ui/shaped_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

// Holds the inputs a layout was made from, to tell whether it still fits, next to the result: the
// widest line's natural width and the height of the lines made. Once shaped it may be shared, so
// drawing must not change it.
struct ShapedText::Layout
{
    QString text;
    QFont font;
    int dpi = 0;
    int flags = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSizeF size;
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
};

ShapedText::ShapedText() = default;
ShapedText::~ShapedText() = default;
ShapedText::ShapedText(ShapedText &&) noexcept = default;
ShapedText &ShapedText::operator=(ShapedText &&) noexcept = default;

void ShapedText::clear()
{
    // Gives up this object's hold only; the layout of a short text may live on in the shared
    // cache.
    _layout.reset();
}

namespace {

// Tells whether the plain path in draw() can handle the text. Mnemonics, tabs, justification,
// decorated fonts and explicit line breaks go to QPainter. A line feed is refused even with
// Qt::TextSingleLine set.
bool takesOver(int flags, const QString &text, const QFont &font)
{
    const int others = Qt::TextShowMnemonic | Qt::TextHideMnemonic | Qt::TextExpandTabs |
                       Qt::TextJustificationForced | Qt::TextDontPrint | Qt::AlignJustify |
                       Qt::TextLongestVariant;
    if (flags & others) {
        return false;
    }
    if (font.underline() || font.overline() || font.strikeOut()) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c) {
            return false;
        }
    }
    return true;
}

// A page built again (a section entered anew, a list row re-created) draws the same short
// texts in the same fonts and boxes as before: their shaped layouts are shared by every
// ShapedText, so that each is shaped once. Long texts (messages, descriptions) rarely repeat
// and stay with their own ShapedText.
constexpr qsizetype kSharedTextLength = 160;
// Reaching this count empties the whole cache; layouts still held by a ShapedText survive through
// their shared pointer.
constexpr qsizetype kSharedLayouts = 2048;

// Whatever shaping depends on has to be here, or a text would get the layout of another box or
// font. The pen's colour is absent because it is applied only when the lines are drawn.
struct LayoutKey
{
    QString text;
    QFont font;
    int dpi = 0;
    int flags = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSizeF size;

    bool operator==(const LayoutKey &o) const
    {
        return dpi == o.dpi && flags == o.flags && direction == o.direction && size == o.size &&
               text == o.text && font == o.font;
    }
};

size_t qHash(const LayoutKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.dpi, k.flags, int(k.direction), k.size.width(),
                      k.size.height());
}

using LayoutCache = QHash<LayoutKey, std::shared_ptr<const ShapedText::Layout>>;

// One cache serves the whole process and has no lock, so drawing through it has to stay on one
// thread.
LayoutCache &sharedLayouts()
{
    static LayoutCache cache;
    return cache;
}

void shape(ShapedText::Layout &l, const LayoutKey &key, int tf, bool wordWrap, bool dontClip)
{
    l.text = key.text;
    l.font = key.font;
    l.dpi = key.dpi;
    l.flags = key.flags;
    l.direction = key.direction;
    l.size = key.size;
    l.layout.setText(key.text);
    l.layout.setFont(key.font);
    QTextOption option;
    option.setTextDirection(key.direction);
    option.setAlignment(Qt::AlignLeft);
    if (tf & Qt::TextWrapAnywhere) {
        option.setWrapMode(QTextOption::WrapAnywhere);
    }
    l.layout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout(); without it, drawing would have to shape the text
    // again.
    l.layout.setCacheEnabled(true);
    const qreal lineWidth = wordWrap ? std::max<qreal>(0, key.size.width()) : 0x01000000;
    const qreal leading = QFontMetricsF(key.font).leading();
    // Starting at minus the leading puts the first line at 0, so leading counts only between
    // lines. With leading 2 and lines of 14.5, the first ends at 14.5, the second starts at 16.5
    // rounded up to 17, and the height becomes 31.5.
    qreal height = -leading;
    qreal width = 0;
    l.layout.beginLayout();
    while (true) {
        QTextLine line = l.layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        height += leading;
        // Lines start on whole pixels.
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        // Lines below the box would be clipped anyway, so shaping stops at the one that reaches
        // its bottom. This is why the box's height is part of the key.
        if (!dontClip && height >= key.size.height()) {
            break;
        }
    }
    l.layout.endLayout();
    l.width = width;
    l.height = height;
}

} // namespace

void ShapedText::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty() || painter.pen().style() == Qt::NoPen) {
        return;
    }
    const QFont font = painter.font();
    if (!takesOver(flags, text, font)) {
        _layout.reset();
        painter.drawText(rect, flags, text);
        return;
    }
    // The steps of QPainter::drawText for one paragraph of plain text, with the layout kept.
    Qt::LayoutDirection direction = painter.layoutDirection();
    if (flags & Qt::TextForceLeftToRight) {
        direction = Qt::LeftToRight;
    } else if (flags & Qt::TextForceRightToLeft) {
        direction = Qt::RightToLeft;
    }
    // Resolves left and right for the text direction: Qt::AlignLeft becomes right in right-to-left
    // text unless Qt::AlignAbsolute is set. The key needs only flags and direction, as this
    // follows from them.
    const int tf = int(QStyle::visualAlignment(direction, Qt::Alignment(flags)));
    if ((tf & Qt::AlignRight) && direction == Qt::RightToLeft &&
        (text.front().isSpace() || text.back().isSpace())) {
        // drawText moves such a line by the width of its spaces.
        _layout.reset();
        painter.drawText(rect, flags, text);
        return;
    }
    const bool wordWrap = tf & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    const bool dontClip = tf & Qt::TextDontClip;
    // Fonts resolve against the device: a window moved to another screen shapes again.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    // Comparing with the own layout first spares the hash lookup when the same text is painted
    // again.
    if (!_layout || _layout->text != text || _layout->flags != flags ||
        _layout->direction != direction || _layout->size != rect.size() || _layout->dpi != dpi ||
        _layout->font != font) {
        const LayoutKey key{text, font, dpi, flags, direction, rect.size()};
        const bool shared = text.size() <= kSharedTextLength;
        if (shared) {
            // A miss gives a null pointer, which leads to shaping below.
            _layout = sharedLayouts().value(key);
        } else {
            _layout.reset();
        }
        if (!_layout) {
            auto made = std::make_shared<Layout>();
            shape(*made, key, tf, wordWrap, dontClip);
            _layout = made;
            if (shared) {
                LayoutCache &cache = sharedLayouts();
                if (cache.size() >= kSharedLayouts) {
                    cache.clear();
                }
                cache.insert(key, _layout);
            }
        }
    }
    const Layout &l = *_layout;
    qreal yoff = 0;
    qreal xoff = 0;
    if (tf & Qt::AlignBottom) {
        // Offsets turn negative when the text is larger than the box: 31.5 in a height of 20 gives
        // -11.5 here and -5.75 when centred.
        yoff = rect.height() - l.height;
    } else if (tf & Qt::AlignVCenter) {
        yoff = (rect.height() - l.height) / 2;
    }
    if (tf & Qt::AlignRight) {
        xoff = rect.width() - l.width;
    } else if (tf & Qt::AlignHCenter) {
        xoff = (rect.width() - l.width) / 2;
    }
    const QRectF bounds(rect.x() + xoff, rect.y() + yoff, l.width, l.height);
    // The painter's state is saved and clipped only when the text really sticks out.
    const bool clip = !dontClip && !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    // The layout itself is left-aligned, so each line is shifted here by its own advance.
    for (int i = 0; i < l.layout.lineCount(); ++i) {
        const QTextLine line = l.layout.lineAt(i);
        const qreal advance = line.horizontalAdvance();
        qreal x = 0;
        if (tf & Qt::AlignRight) {
            x = rect.width() - advance;
        } else if (tf & Qt::AlignHCenter) {
            x = (rect.width() - advance) / 2;
        }
        line.draw(&painter, QPointF(rect.x() + x, rect.y() + yoff));
    }
    if (clip) {
        painter.restore();
    }
}

void ShapedElidedText::draw(QPainter &painter, const QRectF &rect, int alignment,
                            const QString &text)
{
    const QFont font = painter.font();
    if (text != _text || font != _font) {
        _text = text;
        _font = font;
        _advance = QFontMetricsF(font).horizontalAdvance(text);
        // -1 marks that the new text has no elided form yet.
        _elidedWidth = -1;
    }
    // As Paint::elidedText: sizes are whole pixels while advances are fractional.
    if (_advance <= rect.width() + 2.0) {
        _shaped.draw(painter, rect.adjusted(0, 0, 2, 0),
                     alignment | Qt::TextSingleLine | Qt::TextDontClip, text);
        return;
    }
    // The elided string depends on the width alone once text and font are settled, so a change of
    // height does not elide again.
    if (_elidedWidth != rect.width()) {
        _elidedWidth = rect.width();
        _elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    }
    _shaped.draw(painter, rect, alignment | Qt::TextSingleLine, _elided);
}
