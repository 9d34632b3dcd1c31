#include "ui/themed_widget.h"

ThemedWidget::ThemedWidget(QWidget *parent) : QWidget(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        themeChanged();
        update();
    });
    connect(&Theme::instance(), &Theme::metricsChanged, this, [this] { updateGeometry(); });
}
