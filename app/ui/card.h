#pragma once

// A card: a rounded surface for a group of content. Give it a layout like any QWidget.
//  - outlined (default): the theme's card colour with its 1 px border inside the edge;
//  - filled: surface-container-highest, no border;
//  - elevated: surface-container-low with a shadow.
// setClickable(true) adds hover and press layers and the clicked() signal.

#include "ui/themed_widget.h"

#include <optional>

class Card : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Kind { outlined, filled, elevated };

    explicit Card(Kind kind = Kind::outlined, QWidget *parent = nullptr);
    explicit Card(QWidget *parent) : Card(Kind::outlined, parent) {}

    void setKind(Kind kind);
    Kind kind() const { return _kind; }
    // Corner radius; the theme's radius (8) unless set.
    void setRadius(int radius);
    int radius() const;
    void setColorRole(ColorRole role);
    void setColor(const QColor &color);
    void setBorderColor(const QColor &color);
    void setBorderVisible(bool visible);
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind _kind;
    std::optional<int> _radius;
    std::optional<ColorRole> _role;
    std::optional<QColor> _color;
    std::optional<QColor> _border;
    bool _borderVisible = true;
    bool _clickable = false;
    bool _hover = false;
    bool _pressed = false;
};
