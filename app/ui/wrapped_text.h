#pragma once

// Plain text of any length wrapped at a width, for messages: a label lays a text out anew for
// every size hint, height-for-width and paint, and breaks no word longer than its line, so a
// message of a hundred thousand characters costs seconds per layout pass and a run without a
// space runs out of its box.
//
// WrappedLayout is the text laid out at one width: a paragraph per line feed, its lines broken
// at word boundaries and, where one word is wider than the line, anywhere. Layouts are shared
// per (text, font, width), so measuring a text, asking its height at the width it is shown at
// and painting it shape it once; a paint draws only the lines in the painted rectangle.
//
// WrappedText is the widget that shows one: its height follows its width, it takes its font
// from a text role of the theme, and its text can be selected with the pointer and copied
// (Ctrl+C, or the context menu).

#include "ui/theme.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

class WrappedLayout
{
public:
    // The text laid out `width` pixels wide (at least one pixel) in `font`, made or shared.
    static std::shared_ptr<const WrappedLayout> of(const QString &text, const QFont &font,
                                                   int width);
    // How many layouts were made since the process started: each is one shaping of its text.
    static quint64 layoutsMade();
    // The number of lines the text takes at a width, counted up to `cap` (a field of a few
    // lines asks no more): only the text that makes those lines is shaped.
    static int lineCount(const QString &text, const QFont &font, int width, int cap);
    // Whether the text holds a run without a space so long that breaking its lines at word
    // boundaries where there are any costs the square of its length (Qt's text layout looks
    // for the run's end again on every line): such a text is better broken anywhere.
    static bool hasLongRun(QStringView text);

    WrappedLayout(const QString &text, const QFont &font, int width);
    ~WrappedLayout();
    WrappedLayout(const WrappedLayout &) = delete;
    WrappedLayout &operator=(const WrappedLayout &) = delete;

    const QString &text() const { return _text; }
    const QFont &font() const { return _font; }
    int width() const { return _width; }
    // Whole pixels: the last line's bottom, and the widest line.
    int height() const { return _height; }
    int naturalWidth() const { return _naturalWidth; }
    int lineCount() const { return _lineCount; }
    // Whether a line was broken to fit the width (else every line is a whole paragraph).
    bool wraps() const { return _lineCount > _paragraphCount; }
    // Whether this layout shows the text as one made at `width` would: at its own width, and
    // at every width its lines fit in when none was broken (lines start at the left then).
    bool servesWidth(int width) const;

    // Draws the lines that meet `clip` (in the layout's coordinates) with the painter's pen,
    // the text from `topLeft`; the characters from selectionStart up to selectionEnd lie on
    // a band of `highlight`.
    void draw(QPainter &painter, const QPointF &topLeft, const QRectF &clip, int selectionStart = 0,
              int selectionEnd = 0, const QColor &highlight = {}) const;
    // The position in the text (0 … size) nearest to a point of the layout.
    int positionAt(const QPointF &point) const;
    // The top of the line that holds a position.
    int lineTopAt(int position) const;

private:
    // A paragraph, or a piece of one laid out on lines of its own (a very long word).
    struct Paragraph
    {
        int start = 0;
        int length = 0;
        bool endsParagraph = true;
        qreal top = 0;
        qreal bottom = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    const Paragraph *_paragraphAt(qreal y) const;

    QString _text;
    QFont _font;
    int _width = 1;
    int _height = 0;
    int _naturalWidth = 0;
    int _lineCount = 0;
    int _paragraphCount = 0;
    bool _rightToLeft = false;
    std::vector<Paragraph> _paragraphs;
};

class WrappedText : public QWidget
{
    Q_OBJECT
public:
    explicit WrappedText(const QString &text = {}, TextRole role = TextRole::bodyMedium,
                         QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setTextRole(TextRole role);
    void setColorRole(ColorRole role);
    void setColor(const QColor &color);

    // The width of the widest line when laid out at most `limit` pixels wide; the whole
    // limit for a text that had to be broken into lines there.
    int naturalWidth(int limit) const;
    // The widest the size hint asks for (600 px unless set): a container that gives the text
    // this much lays it out once for its hint and its paint.
    void setHintLimit(int limit);
    // The layout at a width (shared with every other user of the same text, font and width).
    std::shared_ptr<const WrappedLayout> layoutAt(int width) const;
    // Shows the text with a layout its owner already made (of the same text and font).
    void adoptLayout(std::shared_ptr<const WrappedLayout> layout);

    QString selectedText() const;
    int selectionStart() const { return std::min(_anchor, _position); }
    int selectionEnd() const { return std::max(_anchor, _position); }
    void setSelection(int start, int end);
    void selectAll();
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _applyFont();
    void _openMenu(const QPoint &at);

    QString _text;
    TextRole _role;
    ColorRole _colorRole = ColorRole::onSurface;
    std::optional<QColor> _color;
    int _hintLimit = 600;
    // The layouts last asked for: the one shown and one more (a layout's measures at the
    // width it offers before it gives one).
    mutable std::shared_ptr<const WrappedLayout> _shown;
    mutable std::shared_ptr<const WrappedLayout> _other;
    int _anchor = 0;
    int _position = 0;
    bool _selecting = false;
    // A height was estimated while hidden: the layout asks again once the text shows.
    mutable bool _estimated = false;
};
