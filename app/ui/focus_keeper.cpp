#include "ui/focus_keeper.h"

#include "l10n/localization_scope.h"

#include <QApplication>
#include <QTimer>

namespace {

bool canTakeFocusNow(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

void FocusKeeper::remember()
{
    _holder = nullptr;
    _name.clear();
    _ancestors.clear();
    _focused = QApplication::focusWidget();
    QWidget *w = _focused;
    while (w && !w->isWindow() && w->objectName().isEmpty()) {
        w = w->parentWidget();
    }
    if (!w || w->isWindow()) {
        return;
    }
    _holder = w;
    _name = w->objectName();
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        _ancestors.append(p);
    }
}

bool focusFirstControl(QWidget *root)
{
    if (!root) {
        return false;
    }
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void FocusKeeper::restore(std::function<void()> otherwise)
{
    if (!_focused && _name.isEmpty()) {
        return;
    }
    QWidget *now = QApplication::focusWidget();
    if (_focused && now == _focused) {
        return;
    }
    if (_holder && _holder->isVisible() && now && (now == _holder || _holder->isAncestorOf(now))) {
        return; // the rebuild left the control where it was
    }
    // Moved, not replaced: it takes the focus back where it is now.
    if (_focused && canTakeFocusNow(_focused)) {
        _focused->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The page it moved to, or the replacement, shows a turn after it was added to a shown
    // layout.
    const QPointer<QWidget> focused = _focused;
    const QPointer<QWidget> old = _holder;
    const QString name = _name;
    const QList<QPointer<QWidget>> ancestors = _ancestors;
    const QPointer<QWidget> movedTo = now;
    QTimer::singleShot(0, qApp, [focused, old, name, ancestors, movedTo, otherwise] {
        // Unless the user has put the focus somewhere meanwhile.
        if (QApplication::focusWidget() != movedTo.data()) {
            return;
        }
        if (focused && canTakeFocusNow(focused)) {
            focused->setFocus(Qt::OtherFocusReason);
            return;
        }
        for (const QPointer<QWidget> &ancestor : ancestors) {
            if (!ancestor || name.isEmpty()) {
                continue;
            }
            for (QWidget *w : ancestor->findChildren<QWidget *>(name)) {
                if (w != old && canTakeFocusNow(w)) {
                    w->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            if (ancestor->isVisible()) {
                break; // nothing of that name where it was
            }
        }
        if (otherwise) {
            otherwise();
        }
    });
}

void FocusKeeper::followLanguageSwitches()
{
    static FocusKeeper keeper;
    static bool connected = false;
    if (connected) {
        return;
    }
    connected = true;
    LocalizationScope &scope = LocalizationScope::instance();
    QObject::connect(&scope, &LocalizationScope::aboutToChange, qApp, [] { keeper.remember(); });
    QObject::connect(&scope, &LocalizationScope::changeDone, qApp, [] { keeper.restore(); });
}
