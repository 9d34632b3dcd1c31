/*
 * Keeps the costly results of text painting for a widget that draws the same words repeatedly.
 * There are two small stores, one of shaped layouts and one of measures, each searched from the
 * front and each dropping its oldest entry when full. drawIcon and drawElided both end in draw(),
 * which finds or creates the layout; drawElided first asks the measures whether the text fits.
 */
#include "features/chat/painted_text.h"

#include "ui/icon.h"
#include "ui/shaped_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// Layouts kept per widget; a widget shows a handful of texts at a time, and a box that
// changed size leaves its old layouts unused.
constexpr size_t kMaxEntries = 32;

} // namespace

// The first four fields are the key. Only the size of the box belongs to it, not its position, so
// a text that moves while scrolling reuses its layout.
struct PaintedTexts::Entry
{
    QString text;
    QFont font;
    QSizeF size;
    int flags = 0;
    // Keeps its own layout, shaping again when the direction or the device changes.
    ShapedText shaped;
};

// Defined here because Entry is incomplete in the header, where unique_ptr could not delete it.
PaintedTexts::PaintedTexts() = default;
PaintedTexts::~PaintedTexts() = default;

void PaintedTexts::clear()
{
    _entries.clear();
    _measures.clear();
}

void PaintedTexts::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    // The font comes from the painter, so callers must set it before drawing.
    const QFont font = painter.font();
    Entry *found = nullptr;
    for (const std::unique_ptr<Entry> &e : _entries) {
        if (e->flags == flags && e->size == rect.size() && e->text == text && e->font == font) {
            found = e.get();
            break;
        }
    }
    if (!found) {
        // The entry added first goes, however recently it was used: a 33rd distinct text pushes
        // out the first.
        if (_entries.size() >= kMaxEntries) {
            _entries.erase(_entries.begin());
        }
        _entries.push_back(std::make_unique<Entry>(Entry{text, font, rect.size(), flags, {}}));
        found = _entries.back().get();
    }
    found->shaped.draw(painter, rect, flags, text);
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
    // A square centred in the rectangle: for 30 by 20 at the origin, size is 20 and the box runs
    // from x = 5 to 25.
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
        // With a width of 100, a text of 101.5 is drawn whole in a box of 102, while one of 102.5
        // is elided to fit 100.
        draw(painter, rect.adjusted(0, 0, 2, 0), alignment | Qt::TextSingleLine | Qt::TextDontClip,
             text);
        return;
    }
    draw(painter, rect, alignment | Qt::TextSingleLine,
         _measured(Measure::elidedF, font, text, rect.width()).shown);
}

// The returned reference lasts only until the next call, which may erase or add elements. Callers
// copy the value at once or pass it to draw(), which leaves the measures alone.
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
    // An advance does not depend on a width, so 0 is passed and one entry serves every caller.
    return _measured(Measure::advance, font, text, 0).advance;
}

QString PaintedTexts::elidedWhenWider(const QFont &font, const QString &text, qreal width)
{
    return _measured(Measure::elidedWhenWider, font, text, width).shown;
}
