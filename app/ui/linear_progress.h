#pragma once

// Linear progress indicator, 4 px high by default: indeterminate until setValue(0 … 1). The
// bar sweeps on the kit's clock, and only while it is shown and indeterminate.

#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QPointer>
#include <optional>

class LinearProgress : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LinearProgress(QWidget *parent = nullptr);
    ~LinearProgress() override;

    void setValue(double value);
    void clearValue();
    std::optional<double> value() const { return _value; }
    void setThickness(int px);
    void setColorRole(ColorRole role);
    // The clock the bar sweeps on, its time counted from this call; null: the system clock.
    void setClock(KitClock *clock);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Holds a tick of the clock while true.
    void _setSweeping(bool sweeping);

    std::optional<double> _value;
    int _thickness = 4;
    ColorRole _role = ColorRole::primary;
    QPointer<KitClock> _clock;
    qint64 _startMs = 0;
    bool _sweeping = false;
};
