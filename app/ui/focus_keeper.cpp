#include "ui/focus_keeper.h"

#include "l10n/localization_scope.h"
#include "ui/focus_traversal.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

bool canTakeFocusNow(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

QWidget *editorOf(QWidget *w)
{
    while (w && w->focusProxy()) {
        w = w->focusProxy();
    }
    return w;
}

// The name of w or of the nearest widget that holds it, below `top`.
QString nearestName(const QWidget *w, const QWidget *top)
{
    for (; w && w != top; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            return w->objectName();
        }
    }
    return {};
}

// The widget of that name (other than `old`) that can take the focus, in the nearest of the
// ancestors that still exists; nothing past the first of them that shows.
QWidget *findAgain(const QList<QPointer<QWidget>> &ancestors, const QString &name,
                   const QWidget *old)
{
    for (const QPointer<QWidget> &ancestor : ancestors) {
        if (!ancestor || name.isEmpty()) {
            continue;
        }
        for (QWidget *w : ancestor->findChildren<QWidget *>(name)) {
            if (w != old && w->isVisible() && w->isEnabled()) {
                return w;
            }
        }
        if (ancestor->isVisible()) {
            break;
        }
    }
    return nullptr;
}

bool takeFocus(QWidget *w)
{
    if (canTakeFocusNow(w)) {
        w->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return focusFirstControl(w);
}

} // namespace

void FocusKeeper::remember(QWidget *control)
{
    _held = false;
    _holder = nullptr;
    _name.clear();
    _ancestors.clear();
    _focused = control ? control : QApplication::focusWidget();
    _caret = {};
    if (auto *line = qobject_cast<QLineEdit *>(_focused)) {
        const bool selected = line->hasSelectedText();
        const int start = line->selectionStart();
        const int end = start + int(line->selectedText().size());
        // The cursor is at one end of a selection; the anchor at the other.
        const int position = line->cursorPosition();
        _caret = {line->text(), position, selected ? (position == start ? end : start) : position};
    } else if (auto *edit = qobject_cast<QTextEdit *>(_focused)) {
        const QTextCursor cursor = edit->textCursor();
        _caret = {edit->toPlainText(), cursor.position(), cursor.anchor()};
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(_focused)) {
        const QTextCursor cursor = plain->textCursor();
        _caret = {plain->toPlainText(), cursor.position(), cursor.anchor()};
    }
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
    _list = nullptr;
    _after.clear();
    const auto own = [this](const QWidget *stop) {
        return stop == _focused || _holder->isAncestorOf(stop) || stop->isAncestorOf(_focused);
    };
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        const QList<QWidget *> stops = FocusTraversal::tabStops(p);
        if (std::all_of(stops.begin(), stops.end(), own)) {
            continue;
        }
        _list = p;
        bool past = false;
        for (const QWidget *stop : stops) {
            if (own(stop)) {
                past = true;
            } else if (past) {
                const QString name = nearestName(stop, p);
                if (!name.isEmpty() && name != _name && !_after.contains(name)) {
                    _after.append(name);
                }
            }
        }
        break;
    }
}

void FocusKeeper::hold()
{
    remember();
    if (_focused) {
        _held = true;
        _focused->clearFocus();
    }
}

// The replacement of a text field, holding the same text, has its cursor where the user left
// it (a field built anew has it at the start, where the next key would not go on with it).
void FocusKeeper::_placeCaret(QWidget *w, const Caret &caret)
{
    if (caret.position < 0) {
        return;
    }
    w = editorOf(w);
    if (auto *line = qobject_cast<QLineEdit *>(w); line && line->text() == caret.text) {
        line->setCursorPosition(caret.anchor);
        line->cursorForward(true, caret.position - caret.anchor);
    } else if (auto *edit = qobject_cast<QTextEdit *>(w);
               edit && edit->toPlainText() == caret.text) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(caret.anchor);
        cursor.setPosition(caret.position, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w);
               plain && plain->toPlainText() == caret.text) {
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(caret.anchor);
        cursor.setPosition(caret.position, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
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

namespace {

// Watches a page that holds the focus without a control of its own until it builds one.
class FocusHandOver : public QObject
{
public:
    explicit FocusHandOver(QWidget *page) : QObject(page), _page(page)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _page && !_pending &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded)) {
            // Widgets added to a shown layout show a turn later.
            _pending = true;
            QTimer::singleShot(0, this, [this] {
                _pending = false;
                if (QApplication::focusWidget() != _page || focusFirstControl(_page)) {
                    _page->removeEventFilter(this);
                    deleteLater();
                }
            });
        }
        return false;
    }

private:
    QWidget *_page;
    bool _pending = false;
};

} // namespace

void focusFirstControlOnceBuilt(QWidget *page)
{
    if (!page || focusFirstControl(page)) {
        return;
    }
    page->setFocus(Qt::OtherFocusReason);
    new FocusHandOver(page);
}

void handKeyboardToNewPage(QWidget *page)
{
    QWidget *now = QApplication::focusWidget();
    if (page && (!now || now == page || !page->isAncestorOf(now))) {
        focusFirstControlOnceBuilt(page);
    }
}

void FocusKeeper::restore(std::function<void()> otherwise)
{
    if (!_focused && _name.isEmpty()) {
        if (otherwise) {
            otherwise();
        }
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
    const bool held = _held;
    const Caret caret = _caret;
    const QPointer<QWidget> list = _list;
    const QStringList after = _after;
    QTimer::singleShot(
        0, qApp, [focused, old, name, ancestors, movedTo, otherwise, held, caret, list, after] {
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
                        _placeCaret(w, caret);
                        return;
                    }
                }
                if (ancestor->isVisible()) {
                    break; // nothing of that name where it was
                }
            }
            if (otherwise) {
                otherwise();
                return;
            }
            // Gone with its row: the next row's control, else the list's first one.
            for (const QString &next : after) {
                if (QWidget *w = findAgain(ancestors, next, nullptr); w && takeFocus(w)) {
                    return;
                }
            }
            if (list && list->isVisible() && focusFirstControl(list)) {
                return;
            }
            if (held) {
                // Not left with nothing focused: the part of the page it was in that still shows.
                for (const QPointer<QWidget> &ancestor : ancestors) {
                    if (ancestor && ancestor->isVisible()) {
                        focusFirstControl(ancestor);
                        return;
                    }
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
