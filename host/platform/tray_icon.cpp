#include "host/platform/tray_icon.h"

#include "host/platform/notification_area_watch.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon(QString iconPath) : _iconPath(std::move(iconPath)) {}

SystemTrayIcon::~SystemTrayIcon()
{
    remove();
}

bool SystemTrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemTrayIcon::add(const Handlers &handlers)
{
    if (_icon) {
        return true;
    }
    if (!available()) {
        return false;
    }
    _icon = std::make_unique<QSystemTrayIcon>(QIcon(_iconPath));
    _icon->setToolTip(QStringLiteral("Varnel"));
    _menu = std::make_unique<QMenu>();
    // Queued: "Exit" deletes the menu and the icon, which Qt's menu code still uses until
    // the action's signal has returned.
    QObject::connect(
        _menu->addAction(QStringLiteral("Open Varnel")), &QAction::triggered, _menu.get(),
        [open = handlers.open] {
            if (open)
                open();
        },
        Qt::QueuedConnection);
    _menu->addSeparator();
    QObject::connect(
        _menu->addAction(QStringLiteral("Exit")), &QAction::triggered, _menu.get(),
        [exit = handlers.exit] {
            if (exit)
                exit();
        },
        Qt::QueuedConnection);
    _icon->setContextMenu(_menu.get());
    // StatusNotifier hosts and the XEmbed icon report a left click as Trigger; the context
    // click shows the menu by itself.
    QObject::connect(
        _icon.get(), &QSystemTrayIcon::activated, _icon.get(),
        [open = handlers.open](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
                open) {
                open();
            }
        },
        Qt::QueuedConnection);
    _icon->show();
    if (!_icon->isVisible()) {
        remove();
        return false;
    }
    return true;
}

bool SystemTrayIcon::shown() const
{
    return _icon && _icon->isVisible() && available();
}

void SystemTrayIcon::watchNotificationArea(std::function<void()> changed)
{
    _areaWatch =
        std::make_unique<NotificationAreaWatch>(&SystemTrayIcon::available, std::move(changed));
}

void SystemTrayIcon::remove()
{
    if (_icon) {
        _icon->hide();
    }
    _icon.reset();
    _menu.reset();
}

void SystemTrayIcon::setBadge(const QImage &badge, const QString &description)
{
    if (!_icon) {
        return;
    }
    const QImage plain(_iconPath);
    _icon->setIcon(QIcon(QPixmap::fromImage(composeTrayImage(plain, badge))));
    _icon->setToolTip(description.isEmpty() ? QStringLiteral("Varnel")
                                            : QStringLiteral("Varnel\n") + description);
}

QImage composeTrayImage(const QImage &appIcon, const QImage &badge, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!appIcon.isNull()) {
        painter.drawImage(QRect(0, 0, size, size), appIcon);
    }
    if (!badge.isNull()) {
        painter.drawImage(QRect(size / 2, size / 2, size / 2, size / 2), badge);
    }
    return image;
}
