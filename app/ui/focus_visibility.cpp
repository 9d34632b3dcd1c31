/*
 * Tracks, through one application-wide event filter, whether a key or a pointer was used last. The
 * filter turns the relevant events into calls of _set(), which flips the flag, repaints the
 * focused widget and emits changed(); painters read the flag back through the static queries. The
 * single instance is created on demand as a child of qApp, so the application object must exist
 * before the first instance().
 */
#include "ui/focus_visibility.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

FocusVisibility *installedInstance = nullptr;

// A modifier alone keeps the current state, so holding Ctrl for a Ctrl+click brings up no ring.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

FocusVisibility::FocusVisibility(QObject *parent) : QObject(parent) {}

void FocusVisibility::install()
{
    instance();
}

FocusVisibility &FocusVisibility::instance()
{
    if (!installedInstance) {
        installedInstance = new FocusVisibility(qApp);
        qApp->installEventFilter(installedInstance);
        // Clears the pointer when qApp deletes its child, so later queries see null and not a dead
        // object.
        QObject::connect(installedInstance, &QObject::destroyed,
                         [] { installedInstance = nullptr; });
    }
    return *installedInstance;
}

bool FocusVisibility::keyboardDriven()
{
    // Without an instance the answer is true, the same as the flag's initial value.
    return !installedInstance || installedInstance->_keyboard;
}

bool FocusVisibility::shownOn(const QWidget *widget)
{
    return widget && widget->hasFocus() && keyboardDriven();
}

bool FocusVisibility::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        // A shortcut the key triggers never gets its KeyPress: its override comes by first.
        if (!isModifierKey(static_cast<QKeyEvent *>(event)->key())) {
            _set(true);
        }
        break;
    case QEvent::FocusIn:
        // Qt gives a click's focus before the press reaches anyone watching the widget.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) {
            _set(false);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        _set(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusVisibility::_set(bool keyboard)
{
    // One key can arrive twice, as ShortcutOverride and then KeyPress; the second ends here
    // without a repaint or signal.
    if (_keyboard == keyboard) {
        return;
    }
    // Stored before the repaint and the signal, so a slot of changed() that asks keyboardDriven()
    // gets the new value.
    _keyboard = keyboard;
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->update();
    }
    emit changed();
}

#include "moc_focus_visibility.cpp"
