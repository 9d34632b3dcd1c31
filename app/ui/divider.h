#pragma once

// A 1 px line in the theme's divider colour, horizontal or vertical, with optional
// indents and opacity.

#include "ui/themed_widget.h"

#include <optional>

class Divider : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    void setThickness(int px);
    void setIndent(int start, int end = 0);
    void setOpacity(double opacity);
    void setColorRole(ColorRole role);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation _orientation;
    int _thickness = 1;
    int _start = 0;
    int _end = 0;
    double _opacity = 1.0;
    ColorRole _role = ColorRole::divider;
};
