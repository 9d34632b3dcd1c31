#pragma once

// Linear progress indicator, 4 px high by default: indeterminate until setValue(0 … 1).

#include "ui/themed_widget.h"

#include <QElapsedTimer>
#include <QTimer>
#include <optional>

class LinearProgress : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LinearProgress(QWidget *parent = nullptr);

    void setValue(double value);
    void clearValue();
    std::optional<double> value() const { return _value; }
    void setThickness(int px);
    void setColorRole(ColorRole role);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> _value;
    int _thickness = 4;
    ColorRole _role = ColorRole::primary;
    QTimer _timer;
    QElapsedTimer _clock;
};
