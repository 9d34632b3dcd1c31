#pragma once

// Hears notification areas come and go from the desktop's own announcements, so that nothing
// runs while nothing changes: on X11 the MANAGER message a tray broadcasts when it takes the
// screen's tray selection and the destruction of the window that holds it; over D-Bus the
// StatusNotifier watcher's service appearing or leaving.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

class NotificationAreaWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    // available answers whether a notification area is there now; changed is called, from
    // the event loop, each time that answer differs from the one before.
    NotificationAreaWatch(std::function<bool()> available, std::function<void()> changed);
    ~NotificationAreaWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void checkSoon();
    void check();
    void followTrayWindow();

    std::function<bool()> _available;
    std::function<void()> _changed;
    bool _wasAvailable = false;
    bool _checkPending = false;
    std::unique_ptr<QDBusServiceWatcher> _statusNotifierWatch;
    // The X11 side; all zero elsewhere.
    void *_connection = nullptr;
    quint32 _managerAtom = 0;
    quint32 _selectionAtom = 0;
    quint32 _trayWindow = 0;
};
