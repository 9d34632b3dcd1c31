#pragma once

// Draws text exactly as QPainter::drawText(rect, flags, text) does, and keeps the shaped
// layout between paints while the text, the painter's font and layout direction, the flags
// and the rectangle's size stay the same: a list repaints many labels that did not change,
// and shaping is what costs. Texts and flags it does not take over (mnemonics, tabs, line
// breaks, length variants, justification, decorated fonts) go to drawText unchanged.
//
//   ShapedText _title;   // a member of the widget
//   _title.draw(p, rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

#include <QFont>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;

class ShapedText
{
public:
    ShapedText();
    ~ShapedText();
    ShapedText(const ShapedText &) = delete;
    ShapedText &operator=(const ShapedText &) = delete;
    ShapedText(ShapedText &&) noexcept;
    ShapedText &operator=(ShapedText &&) noexcept;

    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);
    // Forgets the layout (the next draw shapes again).
    void clear();

    // A text shaped for one box, font and set of flags (shared between equal draws).
    struct Layout;

private:
    std::shared_ptr<const Layout> _layout;
};

// Paint::elidedText with its measures and shaping kept: a text that overflows its box by
// less than two pixels is drawn whole, a longer one is cut with "…".
class ShapedElidedText
{
public:
    void draw(QPainter &painter, const QRectF &rect, int alignment, const QString &text);

private:
    QString _text;
    QFont _font;
    qreal _advance = 0;
    qreal _elidedWidth = -1;
    QString _elided;
    ShapedText _shaped;
};
