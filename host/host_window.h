#pragma once

// The program's one main window. It starts the engine on the app code, serves the desktop
// channel, keeps the notification-area icon and the unread badge, puts the app's root view
// into its client area and shows itself once the engine has drawn the first frame. While
// close-to-tray is on and the icon is shown, closing only hides it; otherwise closing it
// ends the program.

#include "host/engine/engine_project.h"
#include "host/engine/view_controller.h"
#include "host/host_services.h"
#include "host/platform/desktop_channel.h"
#include "host/platform/system_fonts.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class BinaryMessenger;
class MethodChannel;
class QVBoxLayout;

class HostWindow : public QWidget, public DesktopHost
{
public:
    // programFolder: where the project's relative paths start; empty is the program's own
    // folder. services: empty ones are replaced by this desktop's own when the window opens.
    explicit HostWindow(EngineProject project, QString programFolder = {},
                        HostServices services = {});
    ~HostWindow() override;

    // Places the window (origin and size in logical pixels), creates the view controller
    // and embeds its view; the window stays hidden until the first frame. False when the
    // engine or its view cannot be made.
    bool open(const QString &title, QPoint origin, QSize size);

    ViewController *viewController() const { return _viewController.get(); }
    // The engine's messenger, on which the host serves its channels; null before open.
    BinaryMessenger *messenger() const;

    // Shows the window in its normal state and brings it to the front (the tray's "Open
    // Varnel", a click or double click on the icon, a second start of the program).
    void restoreMainWindow();
    // The tray's "Exit": ends the program even while close-to-tray is on.
    void exitFromTray();

    bool closeToTray() const { return _closeToTray; }
    bool trayIconAdded() const { return _trayIconAdded; }
    // The badge now shown; null when there is none.
    const QImage &badgeIcon() const { return _badgeIcon; }

    // DesktopHost
    void applyStartAtLogin(bool enable) override;
    bool isStartAtLoginEnabled() override;
    bool setCloseToTray(bool enable) override;
    void showDesktopNotification(const ToastRequest &request) override;
    void updateUnreadBadge(qint32 count) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool onWindowCreated();
    void installDesktopChannel();
    void addTrayIcon();
    void removeTrayIcon();
    void notificationAreaChanged();
    void teardown();

    EngineProject _project;
    QString _programFolder;
    HostServices _services;
    QVBoxLayout *_layout;
    std::unique_ptr<ViewController> _viewController;
    std::unique_ptr<MethodChannel> _desktopChannel;
    std::unique_ptr<SystemFontWatcher> _fontWatcher;
    QImage _badgeIcon;
    qint32 _badgeCount = 0;
    bool _closeToTray = true;
    bool _trayIconAdded = false;
    // Closed into the notification area and not shown since.
    bool _hiddenInTray = false;
    bool _exiting = false;
};
