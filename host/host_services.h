#pragma once

// The desktop services the main window uses, gathered so that tests can put fakes in
// their place. desktop() builds this desktop's own: XDG autostart, the system tray,
// the launcher entry and badge, and freedesktop notifications.

#include "host/platform/start_at_login.h"
#include "host/platform/toast.h"
#include "host/platform/tray_icon.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

struct HostServices
{
    std::unique_ptr<RunKey> runKey;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<ToastPresenter> toasts;
    // Shows the badge where docks read it; count 0 or less clears it.
    std::function<void(qint32 count)> launcherBadge;
    // Rewrites the launcher entry; its result is ignored by callers.
    std::function<bool()> refreshShortcut;
    QString programPath;

    // assetFolder: the app's asset folder, for the brand picture.
    static HostServices desktop(const QString &assetFolder);
};
