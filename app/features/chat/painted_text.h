#pragma once

// Texts that a widget paints again and again with the same words, font and box: a message
// bubble repaints on every scroll step. Shaping the text is most of the cost of such a paint,
// so each text keeps its ShapedText (the kit's drawText with the layout kept) and is drawn
// from it afterwards; the measures a bubble asks for are kept beside them.

#include <QFont>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QColor;
class QPainter;

class PaintedTexts
{
public:
    PaintedTexts();
    ~PaintedTexts();
    PaintedTexts(const PaintedTexts &) = delete;
    PaintedTexts &operator=(const PaintedTexts &) = delete;

    // Forgets every layout (the widget shows other texts).
    void clear();
    int size() const { return int(_entries.size()); }

    // Draws as painter.drawText(rect, flags, text) does (see ShapedText for what it hands
    // to drawText itself).
    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);

    // As Icon::paint(painter, rect, name, color) draws an icon.
    void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
    // As Paint::elidedText(painter, rect, alignment, text) draws a one-line text.
    void drawElided(QPainter &painter, const QRectF &rect, int alignment, const QString &text);

    // QFontMetrics(font).elidedText(text, Qt::ElideRight, width), kept.
    QString elided(const QFont &font, const QString &text, int width);
    // QFontMetricsF(font).horizontalAdvance(text), kept.
    qreal advance(const QFont &font, const QString &text);
    // The text, or QFontMetricsF(font).elidedText(text, Qt::ElideRight, width) when its
    // advance is more than `width`, kept.
    QString elidedWhenWider(const QFont &font, const QString &text, qreal width);

private:
    struct Entry;
    enum class Measure { elided, elidedF, advance, elidedWhenWider };
    struct Measured
    {
        Measure measure;
        QFont font;
        QString text;
        qreal width = 0;
        QString shown;
        qreal advance = 0;
    };
    Measured &_measured(Measure measure, const QFont &font, const QString &text, qreal width);

    std::vector<std::unique_ptr<Entry>> _entries;
    std::vector<Measured> _measures;
};
