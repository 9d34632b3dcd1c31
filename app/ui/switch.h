#pragma once

// Material switch (52 × 32): the thumb grows and slides to the end when on. toggled()
// is emitted for user changes; setChecked() does not emit.

#include "ui/control.h"

class ClockAnimation;

class Switch : public Control
{
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool isChecked() const { return _checked; }
    // Show a check / close icon inside the thumb.
    void setThumbIcons(bool icons);

    QSize sizeHint() const override;

signals:
    void toggled(bool checked);

protected:
    void activate() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _animateTo(bool checked);

    bool _checked = false;
    bool _icons = false;
    double _position = 0; // 0 off … 1 on
    // The thumb's way: _position runs from _from to _to as the animation runs.
    double _from = 0;
    double _to = 0;
    ClockAnimation *_animation;
};
