/*
 * Remembers a focused control by pointer and by object name, and later gives the focus to it or,
 * when it is gone or hidden, to the first visible widget of that name under the root.
 */
#include "features/support/focus_return.h"

#include "ui/text_field.h"

#include <QTimer>

FocusReturn::FocusReturn(QWidget *root, QWidget *control, bool hadFocus) : _root(root)
{
    if (hadFocus && control && !control->objectName().isEmpty()) {
        _control = control;
        _name = control->objectName();
    }
}

void FocusReturn::restore() const
{
    if (!_root || _name.isEmpty()) {
        return;
    }
    QWidget *target = _control && _control->isVisible() ? _control.data() : nullptr;
    if (!target) {
        for (QWidget *w : _root->findChildren<QWidget *>(_name)) {
            if (w->isVisible()) {
                target = w;
                break;
            }
        }
    }
    if (!target) {
        return;
    }
    if (auto *field = qobject_cast<TextField *>(target)) {
        field->focusEditor();
    } else {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void FocusReturn::restoreNowAndLater() const
{
    restore();
    if (_root) {
        // The timer gets a copy, as this object may be gone by then; with _root as its context,
        // the call is dropped when the root is destroyed.
        const FocusReturn again = *this;
        QTimer::singleShot(0, _root, [again] { again.restore(); });
    }
}
