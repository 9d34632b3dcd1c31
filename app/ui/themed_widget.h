#pragma once

// Base of the kit's widgets: repainted after every theme change, updates its geometry when
// the text scale changes, and offers themeChanged() for widgets that cache theme values.
//
// A theme change repaints each visible window once (one update of the window, not one per
// widget): with thousands of widgets, marking each of them dirty costs more per animation
// frame than painting what is on screen. Widgets read the theme when they paint.

#include "ui/theme.h"

#include <QWidget>

class ThemedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ThemedWidget(QWidget *parent = nullptr);

    // Makes every theme change repaint the visible windows; done once per process, by the
    // first kit widget.
    static void repaintWindowsOnThemeChange();

protected:
    static Theme &theme() { return Theme::instance(); }
    static const ColorScheme &colors() { return Theme::instance().colors(); }
    // Called after every theme change, before the repaint.
    virtual void themeChanged() {}
};
