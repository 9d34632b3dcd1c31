#include "host/platform/system_fonts.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

SystemFontWatcher::SystemFontWatcher(std::function<void()> changed, QObject *parent)
    : QObject(parent), _changed(std::move(changed)), _applicationFont(QGuiApplication::font())
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        application->installEventFilter(this);
        // Fonts added or removed; Qt sends no event for it.
        connect(application, &QGuiApplication::fontDatabaseChanged, this,
                &SystemFontWatcher::schedule);
    }
}

SystemFontWatcher::~SystemFontWatcher()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool SystemFontWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
        if (watched == QCoreApplication::instance()) {
            schedule();
        }
        break;
    case QEvent::ThemeChange:
        // A new theme resets the application font without telling the application: the
        // font itself shows whether it changed.
        if (QGuiApplication::font() != _applicationFont) {
            schedule();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SystemFontWatcher::schedule()
{
    _applicationFont = QGuiApplication::font();
    if (_pending) {
        return;
    }
    _pending = true;
    // Once for all the windows a theme change reaches, and for both signs of one change.
    QTimer::singleShot(0, this, [this] {
        _pending = false;
        if (_changed) {
            _changed();
        }
    });
}

void reloadWidgetFonts()
{
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::allWidgets()) {
        widgets.append(widget);
    }
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (widget) {
            QEvent change(QEvent::FontChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }
}
