/*
 * Reports push messaging as missing on the desktop, where only initialize() succeeds, and provides
 * a fake that runs each operation through step().
 */
#include "platform/push_messaging.h"

#include "base/errors.h"

namespace {

const QString kNoImplementation =
    QStringLiteral("No push messaging implementation is available on this platform.");

} // namespace

QCoro::Task<void> DesktopPushMessaging::initialize()
{
    co_return;
}

QCoro::Task<void> DesktopPushMessaging::requestPermission()
{
    throw AppException(kNoImplementation);
    // Unreachable, but without a co_return this would be no coroutine and would throw at the call,
    // not at the await.
    co_return;
}

QCoro::Task<std::optional<QString>> DesktopPushMessaging::deviceToken()
{
    throw AppException(kNoImplementation);
    co_return std::nullopt;
}

void FakePushMessaging::step(const QString &name)
{
    // Recorded before the check, so a step that fails is in the list as well.
    steps.append(name);
    if (failAt == name) {
        throw AppException(name + QStringLiteral(" failed"));
    }
}

QCoro::Task<void> FakePushMessaging::initialize()
{
    step(QStringLiteral("initialize"));
    co_return;
}

QCoro::Task<void> FakePushMessaging::requestPermission()
{
    step(QStringLiteral("requestPermission"));
    co_return;
}

QCoro::Task<std::optional<QString>> FakePushMessaging::deviceToken()
{
    step(QStringLiteral("deviceToken"));
    co_return token;
}
