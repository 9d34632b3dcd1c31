#pragma once

// Whether the keyboard focus is shown, as a browser's :focus-visible decides it: a control
// shows its focus ring (and its focus state layer) only while the keyboard is what drives
// the window. A key press makes it so and a pointer press ends it, so a click that makes the
// program move the focus on (a button disabled while its request runs, a page pushed over
// it, a row that goes away) leaves no ring, while the same action from the keyboard does,
// and a Tab after a click shows the ring at once. Until the first input the keyboard counts
// as driving.
//
// Every painter of a focus indication asks here:
//
//   if (FocusVisibility::shownOn(this)) {
//       Paint::focusRing(p, shape, radius);
//   }
//
// and widgets that show it by other means than their own paint (an overlay) follow
// changed().

#include <QObject>

class QWidget;

class FocusVisibility : public QObject
{
    Q_OBJECT
public:
    // Installed once by Kit::initialise(); the first instance() installs it too.
    static void install();
    static FocusVisibility &instance();

    // True while the last input was the keyboard's.
    static bool keyboardDriven();
    // Whether `widget` shows that it holds the focus.
    static bool shownOn(const QWidget *widget);

signals:
    // The keyboard began or stopped driving; the focused widget has been asked to repaint.
    void changed();

private:
    explicit FocusVisibility(QObject *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void _set(bool keyboard);

    bool _keyboard = true;
};
