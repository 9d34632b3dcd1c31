#pragma once

// Material slider over [minimum, maximum], continuous or with `divisions` steps. While
// dragging, a value bubble shows the label (the number unless setLabelFormatter says
// otherwise). valueChanged() follows the drag; changeCommitted() comes on release.

#include "ui/themed_widget.h"

#include <functional>

class Slider : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return _min; }
    double maximum() const { return _max; }
    // 0 for a continuous slider.
    void setDivisions(int divisions);
    void setValue(double value);
    double value() const { return _value; }
    void setLabelFormatter(std::function<QString(double)> format);

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);
    void changeCommitted(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double _snap(double value) const;
    double _valueAt(double x) const;
    double _xOf(double value) const;
    void _setFromUser(double value);

    double _min = 0;
    double _max = 1;
    int _divisions = 0;
    double _value = 0;
    bool _dragging = false;
    std::function<QString(double)> _format;
};
