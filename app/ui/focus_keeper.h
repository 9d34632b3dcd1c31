#pragma once

// Keeps the keyboard focus on its control across a rebuild or a change of layout of the
// screen that holds it. A control that was only moved (to another layout, another page) takes
// the focus back once it shows. One that the rebuild replaced is found by its objectName (or
// that of the nearest named widget that holds it): the widget of that name that the rebuild
// made in its nearest surviving ancestor takes the focus, once it shows. Where neither is
// there, `otherwise` says where the focus goes. Without that, Qt moves the focus on to the
// next widget of the window (a language switch or a resize would leave it on the navigation
// rail).
//
//   FocusKeeper keeper;
//   keeper.remember();
//   rebuild();
//   keeper.restore();

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Gives the keyboard focus to the first control of `root` that Tab would reach (shown,
// enabled); false when it has none. A page that replaces the one the focus was on takes
// the focus this way, instead of letting Qt move it on to the window's first control.
bool focusFirstControl(QWidget *root);

class FocusKeeper
{
public:
    void remember();
    void restore(std::function<void()> otherwise = {});

    // Keeps the focus across every language switch (installed by Kit::initialise()).
    static void followLanguageSwitches();

private:
    QPointer<QWidget> _focused;
    QPointer<QWidget> _holder;
    QString _name;
    QList<QPointer<QWidget>> _ancestors;
};
