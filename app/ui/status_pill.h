#pragma once

// Small pills of the kit:
//  - StatusPill: a status word in its colour on that colour at 12% opacity, fully rounded,
//    bold (a status badge: "Ok", "Warning", "Pending");
//  - TinyChip: an optional 13 px icon and an 11 px label in a muted grey, on the highest
//    surface container, outlined 1 px in the divider colour (facts on a record's card:
//    a date, a type, a count). setClickable(true) makes it a button (clicked()).
// Texts are plain.

#include "ui/themed_widget.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

class QPainter;

class StatusPill : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StatusPill(const QString &text = {}, const QColor &color = {},
                        QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font() const;
    QString _text;
    QColor _color;
};

class TinyChip : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TinyChip(const QString &label = {}, const QString &icon = {},
                      QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setIcon(const QString &icon);
    QString icon() const { return _icon; }
    // Content colour instead of the muted grey.
    void setColor(const QColor &color);
    // A clickable chip takes the keyboard focus and is pressed by Space or Enter too.
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }
    // Simulates a user press; does nothing unless the chip is clickable.
    void click();
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QFont _font() const;
    // What a drawing of the chip depends on: the chip is drawn once into a pixmap and
    // blitted while these stay the same (a list's scroll step repaints every chip in view).
    struct Look
    {
        QString label;
        QString icon;
        QSize size;
        qreal dpr = 1;
        QFont font;
        QRgb fill = 0;
        QRgb outline = 0;
        QRgb content = 0;

        bool operator==(const Look &) const = default;
    };
    void _render(QPainter &p, const Look &look) const;

    QString _label;
    QString _icon;
    QColor _color;
    bool _clickable = false;
    QPixmap _drawn;
    Look _drawnLook;
};
