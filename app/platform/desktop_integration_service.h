#pragma once

// The app's side of the desktop channel "varnel/windows_desktop": the taskbar unread
// badge, message toasts and the start-at-login and close-to-tray settings. No operation
// fails towards the store; failures only reach the debug log.
// InertDesktopIntegrationService sends nothing: for tests and an app without a host.

#include "core/models/user_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class DesktopIntegrationService
{
public:
    virtual ~DesktopIntegrationService() = default;
    virtual QCoro::Task<void> setUnreadBadge(qint64 count) = 0;
    virtual QCoro::Task<void> showMessageNotification(QString title, QString body,
                                                      std::optional<QString> imageUrl) = 0;
    // "setLaunchAtStartup" with startAtLogin, then "setMinimizeToTray".
    virtual QCoro::Task<void> applyPreferences(AppPreferences preferences) = 0;
};

class InertDesktopIntegrationService : public DesktopIntegrationService
{
public:
    QCoro::Task<void> setUnreadBadge(qint64 count) override;
    QCoro::Task<void> showMessageNotification(QString title, QString body,
                                              std::optional<QString> imageUrl) override;
    QCoro::Task<void> applyPreferences(AppPreferences preferences) override;
};
