/*
 * Completes the registration at once, leaving the client it gets untouched.
 */
#include "core/services/notification_service.h"

QCoro::Task<void> InertNotificationService::registerToken(ApiClient &)
{
    co_return;
}
