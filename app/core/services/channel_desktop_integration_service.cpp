/*
 * Passes desktop requests to the host over a method channel on a best-effort basis: the unread
 * badge, message notifications and two preferences. The public operations pack their arguments as
 * standard-codec values and go through _invoke, which awaits the reply and checks its type. A
 * std::exception raised on the way is caught in the operation and written to the debug log, so the
 * awaiting caller sees a normal completion and gets no sign of the failure.
 */
#include "core/services/channel_desktop_integration_service.h"

#include "base/errors.h"
#include "messaging/method_channel.h"
#include "messaging/method_channel_exception.h"

#include <limits>

Q_LOGGING_CATEGORY(lcDesktop, "varnel.desktop")

namespace {

void logFailure(const char *what, const std::exception &error)
{
    qCDebug(lcDesktop).noquote() << QString::fromLatin1(what) + QStringLiteral(": ") +
                                        errorText(error);
}

// The standard codec's integer: 32 bits when the value fits, else 64.
StandardValue integerValue(qint64 value)
{
    // Both bounds are inclusive: 2147483647 still goes out as 32 bits, 2147483648 as 64.
    if (value >= std::numeric_limits<qint32>::min() &&
        value <= std::numeric_limits<qint32>::max()) {
        return StandardValue(qint32(value));
    }
    return StandardValue(value);
}

} // namespace

ChannelDesktopIntegrationService::ChannelDesktopIntegrationService(BinaryMessenger *messenger)
    : _messenger(messenger)
{
}

// The method name is taken by value so that the coroutine frame still holds it for the error text
// after the suspension.
QCoro::Task<void> ChannelDesktopIntegrationService::_invoke(QString method, StandardValue arguments)
{
    const MethodChannel channel(QString::fromLatin1(kChannelName), _messenger);
    const StandardValue reply = co_await channel.call(method, std::move(arguments));
    // Any boolean will do, false included (the start-at-login value was deleted).
    if (!reply.isNull() && reply.kind() != StandardValue::Kind::Bool) {
        throw TypeError(QStringLiteral("The host answered %1 with %2 instead of a boolean.")
                            .arg(method, reply.debugText()));
    }
}

QCoro::Task<void> ChannelDesktopIntegrationService::setUnreadBadge(qint64 count)
{
    // The co_await must stay inside the try, because a failure in _invoke is rethrown there.
    try {
        co_await _invoke(QStringLiteral("setUnreadBadge"), integerValue(count));
    } catch (const std::exception &error) {
        logFailure("Unable to update desktop unread badge", error);
    }
}

QCoro::Task<void>
ChannelDesktopIntegrationService::showMessageNotification(QString title, QString body,
                                                          std::optional<QString> imageUrl)
{
    StandardMap arguments{
        {StandardValue("title"), StandardValue(title)},
        {StandardValue("body"), StandardValue(body)},
        {StandardValue("sound"), StandardValue(false)},
    };
    const QString image = imageUrl ? imageUrl->trimmed() : QString();
    // A missing, empty or blank address leaves the key out altogether instead of sending an empty
    // string.
    if (!image.isEmpty()) {
        arguments.insert(StandardValue("image_url"), StandardValue(image));
    }
    try {
        co_await _invoke(QStringLiteral("showNotification"), StandardValue(std::move(arguments)));
    } catch (const std::exception &error) {
        logFailure("Unable to show desktop notification", error);
    }
}

QCoro::Task<void> ChannelDesktopIntegrationService::applyPreferences(AppPreferences preferences)
{
    // One after the other: a failure of the first skips the second.
    const LifeWatch life = _life.watch();
    try {
        co_await _invoke(QStringLiteral("setLaunchAtStartup"),
                         StandardValue(preferences.startAtLogin));
        // The service may have been destroyed during the first call, and the second would read
        // _messenger through a dangling this.
        if (life.gone()) {
            co_return;
        }
        co_await _invoke(QStringLiteral("setMinimizeToTray"),
                         StandardValue(preferences.minimizeToSystemTray));
    } catch (const std::exception &error) {
        logFailure("Unable to apply desktop settings", error);
    }
}
