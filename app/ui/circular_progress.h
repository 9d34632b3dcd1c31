#pragma once

// Circular progress indicator: indeterminate (spinning arc) by default, determinate after
// setValue(0 … 1). Animates only while visible.

#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QTimer>
#include <optional>

class CircularProgress : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(int size = 40, double strokeWidth = 4, QWidget *parent = nullptr);

    void setDiameter(int size);
    void setStrokeWidth(double width);
    // A value 0 … 1 makes the indicator determinate; clearValue() makes it spin again.
    void setValue(double value);
    void clearValue();
    std::optional<double> value() const { return _value; }
    void setColorRole(ColorRole role);
    void setColor(const QColor &color);
    // Draw the track of a determinate indicator.
    void setTrackVisible(bool visible);
    // The time the spinning arc is drawn at, counted from this call (tests use a
    // ManualKitClock to draw a chosen moment).
    void setClock(KitClock *clock);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _size;
    double _stroke;
    std::optional<double> _value;
    ColorRole _role = ColorRole::primary;
    std::optional<QColor> _color;
    bool _track = false;
    QTimer _timer;
    KitClock *_clock = KitClock::system();
    qint64 _startMs = 0;
};
