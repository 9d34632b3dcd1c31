#pragma once

// Base of the kit's widgets: repaints on Theme::changed(), updates its geometry when the
// text scale changes, and offers themeChanged() for widgets that cache theme values.

#include "ui/theme.h"

#include <QWidget>

class ThemedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ThemedWidget(QWidget *parent = nullptr);

protected:
    static Theme &theme() { return Theme::instance(); }
    static const ColorScheme &colors() { return Theme::instance().colors(); }
    // Called after every theme change, before the repaint.
    virtual void themeChanged() {}
};
