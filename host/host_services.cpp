#include "host/host_services.h"

#include "host/platform/launcher_entry.h"
#include "host/platform/unread_badge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostDesktop, "varnel.host.desktop")

HostServices HostServices::desktop(const QString &assetFolder)
{
    const QString logo = assetFolder + QStringLiteral("/brand/favicon.png");
    HostServices services;
    services.programPath = QCoreApplication::applicationFilePath();
    services.runKey = std::make_unique<AutostartFolder>();
    services.tray = std::make_unique<SystemTrayIcon>(logo);
    auto *cache = new ToastImageCache(Toast::defaultCacheFolder(), QCoreApplication::instance());
    services.toasts = std::make_unique<FreedesktopToasts>(logo, cache);
    services.launcherBadge = [](qint32 count) { sendLauncherCount(count); };
    LauncherEntry entry;
    entry.programPath = services.programPath;
    entry.iconPath = logo;
    services.refreshShortcut = [entry] { return refreshStartMenuShortcut(entry); };

    // One line for what this desktop lacks; the host works without it.
    QStringList missing;
    if (!QDBusConnection::sessionBus().isConnected()) {
        missing << QStringLiteral("session bus (no toasts, no launcher badge)");
    } else if (!FreedesktopToasts::available()) {
        missing << QStringLiteral("notification service (no toasts)");
    }
    if (!SystemTrayIcon::available()) {
        missing << QStringLiteral("notification area (no tray icon; closing the window quits)");
    }
    if (!missing.isEmpty()) {
        qCInfo(lcHostDesktop).noquote()
            << "Desktop services not available:" << missing.join(QStringLiteral(", "));
    }
    return services;
}
