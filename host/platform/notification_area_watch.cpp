#include "host/platform/notification_area_watch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#if defined(VARNEL_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define VARNEL_WATCH_XCB 1
#endif

namespace {

#if defined(VARNEL_WATCH_XCB)
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The screen the connection opened by default, as xcb_connect chose it from DISPLAY.
int defaultScreen()
{
    int display = 0;
    int screen = 0;
    char *host = nullptr;
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) {
        screen = 0;
    }
    free(host);
    return screen;
}
#endif

} // namespace

NotificationAreaWatch::NotificationAreaWatch(std::function<bool()> available,
                                             std::function<void()> changed)
    : _available(std::move(available)), _changed(std::move(changed))
{
    _wasAvailable = _available();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        _statusNotifierWatch = std::make_unique<QDBusServiceWatcher>(
            QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
            QDBusServiceWatcher::WatchForRegistration |
                QDBusServiceWatcher::WatchForUnregistration);
        connect(_statusNotifierWatch.get(), &QDBusServiceWatcher::serviceRegistered, this,
                [this] { checkSoon(); });
        connect(_statusNotifierWatch.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { checkSoon(); });
    }

#if defined(VARNEL_WATCH_XCB)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        auto *connection = x11->connection();
        _connection = connection;
        // Qt's X11 platform selects the root window's structure events, which is where a
        // tray sends its MANAGER message.
        _managerAtom = internAtom(connection, QByteArrayLiteral("MANAGER"));
        _selectionAtom = internAtom(connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") +
                                                    QByteArray::number(defaultScreen()));
        followTrayWindow();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
#endif
}

NotificationAreaWatch::~NotificationAreaWatch()
{
    if (_connection && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool NotificationAreaWatch::nativeEventFilter(const QByteArray &eventType, void *message,
                                              qintptr *result)
{
    (void)result;
#if defined(VARNEL_WATCH_XCB)
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *announcement = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (announcement->type == _managerAtom && announcement->format == 32 &&
            announcement->data.data32[1] == _selectionAtom) {
            _trayWindow = 0;
            checkSoon();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (_trayWindow && destroyed->window == _trayWindow) {
            _trayWindow = 0;
            checkSoon();
        }
        break;
    }
    default:
        break;
    }
#else
    (void)eventType;
    (void)message;
#endif
    // Qt's own handling of the same events (it makes its icon anew) must go on.
    return false;
}

void NotificationAreaWatch::checkSoon()
{
    // After the event that caused it has been handled by Qt too: its answer to whether a tray
    // is there comes from what it learnt from that event.
    if (_checkPending) {
        return;
    }
    _checkPending = true;
    QMetaObject::invokeMethod(
        this, [this] { check(); }, Qt::QueuedConnection);
}

void NotificationAreaWatch::check()
{
    _checkPending = false;
    followTrayWindow();
    const bool now = _available();
    if (now == _wasAvailable) {
        return;
    }
    _wasAvailable = now;
    _changed();
}

void NotificationAreaWatch::followTrayWindow()
{
#if defined(VARNEL_WATCH_XCB)
    auto *connection = static_cast<xcb_connection_t *>(_connection);
    if (!connection || _trayWindow) {
        return;
    }
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, _selectionAtom), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    free(owner);
    if (window == XCB_WINDOW_NONE) {
        return;
    }
    // Its destruction is what tells that the tray went; Qt may have selected the same
    // events on it already, and any others it chose stay.
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), &error);
    free(error);
    if (!attributes) {
        return; // gone already; its successor announces itself
    }
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    free(attributes);
    xcb_generic_error_t *refused = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    if (refused) {
        free(refused);
        return;
    }
    _trayWindow = window;
#endif
}
