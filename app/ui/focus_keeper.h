#pragma once

// Keeps the keyboard focus on its control across a rebuild of the screen that holds it. The
// focused control (or the nearest named widget that holds it) is remembered by its
// objectName; when the rebuild hid or replaced it, the widget of that name that the rebuild
// made in its nearest surviving ancestor takes the focus, once it shows. Without that, Qt
// moves the focus on to the next widget of the window (a language switch would leave it
// on the navigation rail).
//
//   FocusKeeper keeper;
//   keeper.remember();
//   rebuild();
//   keeper.restore();

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Gives the keyboard focus to the first control of `root` that Tab would reach (shown,
// enabled); false when it has none. A page that replaces the one the focus was on takes
// the focus this way, instead of letting Qt move it on to the window's first control.
bool focusFirstControl(QWidget *root);

class FocusKeeper
{
public:
    void remember();
    void restore();

    // Keeps the focus across every language switch (installed by Kit::initialise()).
    static void followLanguageSwitches();

private:
    QPointer<QWidget> _holder;
    QString _name;
    QList<QPointer<QWidget>> _ancestors;
};
