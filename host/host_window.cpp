#include "host/host_window.h"

#include "host/platform/unread_badge.h"
#include "host/startup_trace.h"
#include "messaging/method_channel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

HostWindow::HostWindow(EngineProject project, QString programFolder, HostServices services)
    : _project(std::move(project)), _programFolder(std::move(programFolder)),
      _services(std::move(services)), _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Quitting asks every window to close first; a window that only hides would cancel it.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        _exiting = true;
    }
    return QWidget::eventFilter(watched, event);
}

HostWindow::~HostWindow()
{
    // Before QWidget deletes the children: the channel goes first, then the controller
    // removes the view and stops the engine.
    teardown();
}

bool HostWindow::open(const QString &title, QPoint origin, QSize size)
{
    teardown();
    setWindowTitle(title);
    move(origin);
    resize(size);
    return onWindowCreated();
}

BinaryMessenger *HostWindow::messenger() const
{
    return _viewController ? &_viewController->engine().messenger() : nullptr;
}

bool HostWindow::onWindowCreated()
{
    _viewController = ViewController::create(size(), Engine::create(_project, _programFolder));
    if (!_viewController) {
        return false;
    }
    StartupTrace::mark("root view made");

    // What the caller did not supply comes from this desktop, each service on its own.
    if (!_services.runKey || !_services.tray || !_services.toasts || !_services.launcherBadge ||
        !_services.refreshShortcut || _services.programPath.isEmpty()) {
        HostServices desktop = HostServices::desktop(_viewController->engine().assetFolder());
        if (!_services.runKey) {
            _services.runKey = std::move(desktop.runKey);
        }
        if (!_services.tray) {
            _services.tray = std::move(desktop.tray);
        }
        if (!_services.toasts) {
            _services.toasts = std::move(desktop.toasts);
        }
        if (!_services.launcherBadge) {
            _services.launcherBadge = std::move(desktop.launcherBadge);
        }
        if (!_services.refreshShortcut) {
            _services.refreshShortcut = std::move(desktop.refreshShortcut);
        }
        if (_services.programPath.isEmpty()) {
            _services.programPath = desktop.programPath;
        }
    }

    // A change of the system's fonts: the engine reloads its fonts.
    _fontWatcher = std::make_unique<SystemFontWatcher>([this] {
        if (_viewController) {
            reloadWidgetFonts();
        }
    });

    // Messages the app sent during its start are delivered on the next turn of the event
    // loop, so the handler set here still receives them.
    installDesktopChannel();
    addTrayIcon();
    if (_services.tray) {
        QPointer<HostWindow> window = this;
        _services.tray->watchNotificationArea([window] {
            if (window) {
                window->notificationAreaChanged();
            }
        });
    }
    if (_services.refreshShortcut) {
        _services.refreshShortcut();
    }

    _layout->addWidget(_viewController->view());
    QPointer<HostWindow> window = this;
    _viewController->setNextFrameCallback([window] {
        if (window) {
            window->showNormal();
        }
    });
    // A frame must be pending even if the app drew one before the callback was set.
    _viewController->forceRedraw();
    return true;
}

void HostWindow::installDesktopChannel()
{
    _desktopChannel =
        std::make_unique<MethodChannel>(QString::fromLatin1(kDesktopChannelName), messenger());
    _desktopChannel->setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
        handleDesktopCall(*this, call, reply);
    });
}

void HostWindow::addTrayIcon()
{
    if (_trayIconAdded || !_services.tray) {
        return;
    }
    QPointer<HostWindow> window = this;
    _trayIconAdded = _services.tray->add({
        [window] {
            if (window)
                window->restoreMainWindow();
        },
        [window] {
            if (window)
                window->exitFromTray();
        },
    });
    if (_trayIconAdded && !_badgeIcon.isNull()) {
        _services.tray->setBadge(_badgeIcon, badgeDescription(_badgeCount));
    }
}

void HostWindow::notificationAreaChanged()
{
    // An icon whose area went away is made anew when one comes (back): a panel started after
    // the program (a start at login) or restarted gets the icon too.
    if (_trayIconAdded && !_services.tray->shown()) {
        removeTrayIcon();
        // A window hidden in the area that went would stay out of reach: it shows again.
        if (_hiddenInTray && !_exiting) {
            restoreMainWindow();
        }
    }
    if (_closeToTray) {
        addTrayIcon();
    }
}

void HostWindow::removeTrayIcon()
{
    if (_trayIconAdded) {
        _services.tray->remove();
        _trayIconAdded = false;
    }
}

void HostWindow::restoreMainWindow()
{
    _hiddenInTray = false;
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    showNormal();
    raise();
    activateWindow();
}

void HostWindow::exitFromTray()
{
    _closeToTray = false;
    _exiting = true;
    removeTrayIcon();
    close();
    // A hidden window gets no close event; the program ends all the same.
    QCoreApplication::quit();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    // Hidden only while the icon can bring it back. Without a shown icon close to tray has
    // nowhere to go, and closing ends the program as it does with close to tray off.
    if (_closeToTray && _trayIconAdded && _services.tray->shown() && !_exiting) {
        event->ignore();
        hide();
        _hiddenInTray = true;
        return;
    }
    removeTrayIcon();
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}

void HostWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _viewController &&
        _viewController->view() && !_viewController->view()->hasFocus() &&
        !_viewController->view()->isAncestorOf(focusWidget())) {
        _viewController->view()->setFocus();
    }
}

void HostWindow::applyStartAtLogin(bool enable)
{
    if (_services.runKey) {
        ::applyStartAtLogin(*_services.runKey, enable, _services.programPath);
    }
}

bool HostWindow::isStartAtLoginEnabled()
{
    return _services.runKey && ::isStartAtLoginEnabled(*_services.runKey);
}

bool HostWindow::setCloseToTray(bool enable)
{
    _closeToTray = enable;
    if (enable) {
        addTrayIcon();
    } else {
        removeTrayIcon();
    }
    return _closeToTray;
}

void HostWindow::showDesktopNotification(const ToastRequest &request)
{
    if (_services.refreshShortcut) {
        _services.refreshShortcut();
    }
    if (_services.toasts) {
        _services.toasts->show(request);
    }
}

void HostWindow::updateUnreadBadge(qint32 count)
{
    if (!_viewController) {
        return;
    }
    _badgeCount = qMax(count, 0);
    if (count > 0) {
        // The previous badge is released with the assignment: one live badge at a time.
        _badgeIcon = renderBadgeIcon(count);
        if (_trayIconAdded) {
            _services.tray->setBadge(_badgeIcon, badgeDescription(count));
        }
    } else {
        _badgeIcon = QImage();
        if (_trayIconAdded) {
            _services.tray->setBadge({}, {});
        }
    }
    if (_services.launcherBadge) {
        _services.launcherBadge(count);
    }
}

void HostWindow::teardown()
{
    _fontWatcher.reset();
    _desktopChannel.reset();
    removeTrayIcon();
    _viewController.reset();
}
