#pragma once

// The platform's push messaging: its core initialisation, the permission to show
// notifications and the device token that the server sends pushes to.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class PushMessaging
{
public:
    virtual ~PushMessaging() = default;
    // The core initialisation with default options.
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> requestPermission() = 0;
    // None when the platform gives no token.
    virtual QCoro::Task<std::optional<QString>> deviceToken() = 0;
};

// This desktop has the core but no push-messaging implementation: the permission request
// fails, so no token is ever obtained.
class DesktopPushMessaging : public PushMessaging
{
public:
    QCoro::Task<void> initialize() override;
    QCoro::Task<void> requestPermission() override;
    QCoro::Task<std::optional<QString>> deviceToken() override;
};

// For tests: answers with `token`, or fails at the step named in `failAt` ("initialize",
// "requestPermission", "deviceToken"); remembers the steps it was asked for.
class FakePushMessaging : public PushMessaging
{
public:
    QCoro::Task<void> initialize() override;
    QCoro::Task<void> requestPermission() override;
    QCoro::Task<std::optional<QString>> deviceToken() override;

    std::optional<QString> token;
    QString failAt;
    QStringList steps;

private:
    void step(const QString &name);
};
