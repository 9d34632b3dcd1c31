#pragma once

// A plain widget filled with a theme colour (the page background by default), for pages
// and panels; optionally with rounded corners.

#include "ui/themed_widget.h"

#include <optional>

class Surface : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Surface(ColorRole role = ColorRole::scaffoldBackground, QWidget *parent = nullptr);

    void setColorRole(ColorRole role);
    // A fixed colour for the light and the dark theme (where a design fixes both).
    void setColors(const QColor &light, const QColor &dark);
    void setRadius(int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorRole _role;
    std::optional<QColor> _light;
    std::optional<QColor> _dark;
    int _radius = 0;
};
