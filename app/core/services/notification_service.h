#pragma once

// Push-token registration: asks the platform's push messaging for a device token and
// registers it with the server (POST "/device-tokens"). It never fails towards the store.
// This desktop has no push messaging, so InertNotificationService ends before a token is
// obtained and sends nothing.

#include <QCoro/QCoroTask>

class ApiClient;

class NotificationService
{
public:
    virtual ~NotificationService() = default;
    // Completes when done; swallows every error. ("register" is a C++ keyword.)
    virtual QCoro::Task<void> registerToken(ApiClient &api) = 0;
};

class InertNotificationService : public NotificationService
{
public:
    QCoro::Task<void> registerToken(ApiClient &api) override;
};
