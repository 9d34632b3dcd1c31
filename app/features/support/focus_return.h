#pragma once

// The keyboard's way back after an action that rebuilds the control it started from (a
// reload that builds a page anew): restore() gives the focus back to that control, or to
// the one built in its place under the same name. Nothing happens when the focus was
// elsewhere to begin with.

#include <QPointer>
#include <QString>
#include <QWidget>

class FocusReturn
{
public:
    // Back to `control` (found again by its name under root), when the caller saw the focus
    // there before the action began: a send that disables its field takes the focus away
    // before the action is under way.
    FocusReturn(QWidget *root, QWidget *control, bool hadFocus);
    void restore() const;
    // Once now and once more after what the action set off has been built.
    void restoreNowAndLater() const;

private:
    QPointer<QWidget> _root;
    QPointer<QWidget> _control;
    QString _name;
};
