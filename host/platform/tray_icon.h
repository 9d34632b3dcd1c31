#pragma once

// The notification-area icon: tip "Varnel", a menu with "Open Varnel", a separator and
// "Exit" on the context click, and a click or double click that brings the window back.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TrayIcon
{
public:
    // Called from the event loop once the icon's or the menu's own signal has returned, so
    // a handler may remove the icon (the tray's "Exit" does).
    struct Handlers
    {
        std::function<void()> open;
        std::function<void()> exit;
    };

    virtual ~TrayIcon() = default;
    // True when the icon is really shown (the desktop has a notification area).
    virtual bool add(const Handlers &handlers) = 0;
    virtual void remove() = 0;
    // Whether the icon is on screen now: the notification area it went to can go away while
    // the program runs (a panel that crashed or was restarted).
    virtual bool shown() const = 0;
    // Called, from the event loop, each time a notification area comes or goes.
    virtual void watchNotificationArea(std::function<void()> changed) { (void)changed; }
    // The icon with the badge over its corner; a null badge shows the plain icon.
    virtual void setBadge(const QImage &badge, const QString &description) = 0;
};

class QSystemTrayIcon;
class QMenu;
class NotificationAreaWatch;

class SystemTrayIcon : public TrayIcon
{
public:
    explicit SystemTrayIcon(QString iconPath);
    ~SystemTrayIcon() override;

    bool add(const Handlers &handlers) override;
    void remove() override;
    bool shown() const override;
    void watchNotificationArea(std::function<void()> changed) override;
    void setBadge(const QImage &badge, const QString &description) override;

    static bool available();

private:
    QString _iconPath;
    std::unique_ptr<NotificationAreaWatch> _areaWatch;
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
};

// The tray picture: the app icon, with the badge over its lower right quarter.
QImage composeTrayImage(const QImage &appIcon, const QImage &badge, int size = 64);
