#pragma once

// A themed label: a text role (or a free size and weight), a colour role (or a fixed
// colour), plain text unless told otherwise, and optionally one line cut with an
// ellipsis. Server and user texts must stay plain (the default). A plain label that a
// layout squeezes below its text's width is elided too, never cut through a letter.

#include "ui/theme.h"

#include <QLabel>
#include <optional>

class TextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TextLabel(const QString &text = {}, TextRole role = TextRole::bodyMedium,
                       ColorRole color = ColorRole::onSurface, QWidget *parent = nullptr);

    void setTextRole(TextRole role);
    // A free size in logical pixels (text-scaled) and weight, instead of a role.
    void setFontSpec(double pixelSize, int weight = QFont::Normal);
    void setWeight(int weight);
    // The desktop's fixed-width family at the label's size (codes, keys).
    void setMonospace(bool monospace);
    void setColorRole(ColorRole role);
    void setColor(const QColor &color);
    // One line, cut with "…" when too wide. Turns word wrap off.
    void setElided(bool elided);
    bool isElided() const { return _elided; }

    void setText(const QString &text);
    QString fullText() const { return _text; }
    // The text as painted at the current width (elided where it does not fit).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // QLabel's measures of the label's text, and the width of "…" in its font.
    struct Hints
    {
        QSize hint;
        QSize minimum;
        int ellipsisWidth = 0;
    };
    // The measures of the text at the current width and font, each worked out on first use:
    // a list repaints many labels whose text did not change, and shaping is what costs.
    struct Fit
    {
        QString text;
        int width = -1;
        QFont font;
        std::optional<bool> overflows;
        std::optional<QString> elided;
    };

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _apply();
    QColor _shownColor() const;
    bool _paintsItself() const;
    bool _paintsElided() const;
    Hints _hints() const;
    Fit &_fit() const;
    void _shareFit() const;

    QString _text;
    mutable Fit _fitCache;
    TextRole _role;
    std::optional<double> _pixelSize;
    std::optional<int> _weight;
    ColorRole _colorRole;
    std::optional<QColor> _color;
    bool _elided = false;
    bool _monospace = false;
};
