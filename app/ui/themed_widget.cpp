/*
 * Connects widgets to the theme's signals and, once per process, installs one shared handler that
 * repaints the visible top-level windows.
 */
#include "ui/themed_widget.h"

#include <QApplication>

ThemedWidget::ThemedWidget(QWidget *parent) : QWidget(parent)
{
    repaintWindowsOnThemeChange();
    connect(&Theme::instance(), &Theme::changed, this, [this] { themeChanged(); });
    connect(&Theme::instance(), &Theme::metricsChanged, this, [this] { updateGeometry(); });
}

void ThemedWidget::repaintWindowsOnThemeChange()
{
    static bool connected = false;
    if (connected) {
        return;
    }
    connected = true;
    Theme &theme = Theme::instance();
    QObject::connect(&theme, &Theme::changed, &theme, [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                // update() only schedules a paint, so the themeChanged() slots run first even
                // though this handler was connected earlier.
                window->update();
            }
        }
    });
}

#include "moc_themed_widget.cpp"
