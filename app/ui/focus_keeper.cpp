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
    QWidget *w = QApplication::focusWidget();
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

void FocusKeeper::restore()
{
    if (_name.isEmpty()) {
        return;
    }
    QWidget *now = QApplication::focusWidget();
    if (_holder && _holder->isVisible() && now && (now == _holder || _holder->isAncestorOf(now))) {
        return; // the rebuild left the control where it was
    }
    // The replacement shows a turn after it was added to a shown layout.
    const QPointer<QWidget> old = _holder;
    const QString name = _name;
    const QList<QPointer<QWidget>> ancestors = _ancestors;
    const QPointer<QWidget> movedTo = now;
    QTimer::singleShot(0, qApp, [old, name, ancestors, movedTo] {
        // Unless the user has put the focus somewhere meanwhile.
        if (QApplication::focusWidget() != movedTo.data()) {
            return;
        }
        for (const QPointer<QWidget> &ancestor : ancestors) {
            if (!ancestor) {
                continue;
            }
            for (QWidget *w : ancestor->findChildren<QWidget *>(name)) {
                if (w != old && canTakeFocusNow(w)) {
                    w->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            if (ancestor->isVisible()) {
                return; // nothing of that name where it was
            }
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
