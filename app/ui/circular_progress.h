#pragma once

// Circular progress indicator: indeterminate (spinning arc) by default, determinate after
// setValue(0 … 1). Spins on the kit's clock, and only while it is shown and indeterminate.

#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QPointer>
#include <optional>

class CircularProgress : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(int size = 40, double strokeWidth = 4, QWidget *parent = nullptr);
    ~CircularProgress() override;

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
    // The clock the arc spins on, its time counted from this call (tests use a
    // ManualKitClock to draw a chosen moment); null: the system clock.
    void setClock(KitClock *clock);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Holds a tick of the clock while true.
    void _setSpinning(bool spinning);

    int _size;
    double _stroke;
    std::optional<double> _value;
    ColorRole _role = ColorRole::primary;
    std::optional<QColor> _color;
    bool _track = false;
    QPointer<KitClock> _clock;
    qint64 _startMs = 0;
    bool _spinning = false;
};
