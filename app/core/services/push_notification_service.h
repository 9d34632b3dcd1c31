#pragma once

// Push-token registration through the platform's push messaging: initialise it, ask for
// the permission, get the device token and, when there is one, register it with the
// server. Nothing of it ever fails towards the store, and nothing is retried or stored.

#include "base/lifetime.h"
#include "core/services/notification_service.h"

#include <memory>

class PushMessaging;

class PushNotificationService : public NotificationService
{
public:
    // Without a platform layer it uses this desktop's, which never gives a token.
    explicit PushNotificationService(PushMessaging *messaging = nullptr);
    ~PushNotificationService() override;

    QCoro::Task<void> registerToken(ApiClient &api) override;

private:
    PushMessaging *_messaging;
    std::unique_ptr<PushMessaging> _ownedMessaging;
    Lifetime _life;
};
