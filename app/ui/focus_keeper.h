#pragma once

// Keeps the keyboard focus on its control across a rebuild or a change of layout of the
// screen that holds it. A control that was only moved (to another layout, another page) takes
// the focus back once it shows. One that the rebuild replaced is found by its objectName (or
// that of the nearest named widget that holds it): the widget of that name that the rebuild
// made in its nearest surviving ancestor takes the focus, once it shows; a text field that
// holds the same text then has its cursor and selection where they were. Where neither is
// there, `otherwise` says where the focus goes. Without that, Qt moves the focus on to the
// next widget of the window (a language switch or a resize would leave it on the navigation
// rail).
//
//   FocusKeeper keeper;
//   keeper.remember();
//   rebuild();
//   keeper.restore();
//
// A control that goes with its row (a contact unblocked, a post moved to another list) and
// has no replacement hands the focus on to the next row's control of its list (the first
// control after it, by name, found again as above), else to the list's first control.
//
// A rebuild that hides the control, inside a change that also hides or moves what Qt hands
// the focus on to (a resize that changes the layout of every level of the window), uses
// hold() instead of remember(): the control gives up the focus at once, so nothing the change
// hides hands it on, and no level of the change sees it anywhere but where it was. Where
// neither the control nor a replacement is there afterwards and there is no `otherwise`,
// the first control of its nearest part still shown takes the focus.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Gives the keyboard focus to the first control of `root` that Tab would reach (shown,
// enabled); false when it has none. A page that replaces the one the focus was on takes
// the focus this way, instead of letting Qt move it on to the window's first control.
bool focusFirstControl(QWidget *root);

// The same for a page that took the keyboard: when it has no control yet (it shows only its
// spinner while it loads), the page holds the focus and hands it to its first control once
// it builds one, unless the keyboard moved on meanwhile. Without that the focus would stay
// on the bare page, where nothing shows it and the next Tab starts at the window's first
// control.
void focusFirstControlOnceBuilt(QWidget *page);

// The same for a page just shown in place of another, unless one of its own controls took the
// keyboard already (a page that focuses its field as it is built).
void handKeyboardToNewPage(QWidget *page);

class FocusKeeper
{
public:
    // The focused control, or `control` as if it had the focus.
    void remember(QWidget *control = nullptr);
    void hold();
    void restore(std::function<void()> otherwise = {});

    // Keeps the focus across every language switch (installed by Kit::initialise()).
    static void followLanguageSwitches();

private:
    QPointer<QWidget> _focused;
    QPointer<QWidget> _holder;
    QString _name;
    QList<QPointer<QWidget>> _ancestors;
    // The nearest part of the page that holds other controls besides it (its list), and the
    // names of those that come after it there, in Tab order.
    QPointer<QWidget> _list;
    QStringList _after;
    // The text of a focused text field, with its cursor and the other end of its selection.
    struct Caret
    {
        QString text;
        int position = -1;
        int anchor = -1;
    };
    static void _placeCaret(QWidget *w, const Caret &caret);

    bool _held = false;
    Caret _caret;
};
