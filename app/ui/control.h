#pragma once

// Base of pressable kit widgets: tracks hover, press and keyboard focus, emits clicked()
// on a release inside the widget or on Space / Enter, and ignores input while disabled.

#include "ui/themed_widget.h"

class Control : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Control(QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }
    bool isPressed() const { return _pressed; }
    // Holds the focus while the keyboard drives (FocusVisibility): what paints the ring.
    bool hasVisibleFocus() const;

    // Simulates a user press (for shortcuts); does nothing while disabled.
    void click();

signals:
    void clicked();

protected:
    // Runs before clicked() is emitted (toggle state here).
    virtual void activate() {}
    // The state-layer opacity for the current hover / press / focus state.
    double stateOpacity() const;
    // Forgets the current press, so the release does not click.
    void cancelPress();

    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool _hovered = false;
    bool _pressed = false;
};
