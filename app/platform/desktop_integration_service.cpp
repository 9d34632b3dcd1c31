/*
 * Each operation of the inert service is a coroutine that ignores its arguments and completes at
 * once, so awaiting callers simply carry on.
 */
#include "platform/desktop_integration_service.h"

QCoro::Task<void> InertDesktopIntegrationService::setUnreadBadge(qint64)
{
    co_return;
}

QCoro::Task<void> InertDesktopIntegrationService::showMessageNotification(QString, QString,
                                                                          std::optional<QString>)
{
    co_return;
}

QCoro::Task<void> InertDesktopIntegrationService::applyPreferences(AppPreferences)
{
    co_return;
}
