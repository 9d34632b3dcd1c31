#include "host/platform/desktop_channel.h"

namespace {

const QString kInvalidArguments = QStringLiteral("invalid_arguments");

} // namespace

bool readBoolArgument(const StandardMap &map, const QString &key, bool defaultValue)
{
    const StandardValue *entry = map.find(StandardValue(key));
    if (!entry) {
        return defaultValue;
    }
    return entry->toBool().value_or(defaultValue);
}

QString readStringArgument(const StandardMap &map, const QString &key)
{
    const StandardValue *entry = map.find(StandardValue(key));
    if (!entry) {
        return {};
    }
    return entry->toString().value_or(QString());
}

void handleDesktopCall(DesktopHost &host, const MethodCall &call, const MethodReply &reply)
{
    const QString &method = call.method;
    const StandardValue &argument = call.arguments;
    if (method == QLatin1String("setLaunchAtStartup")) {
        const std::optional<bool> enable = argument.toBool();
        if (!enable) {
            reply.error(kInvalidArguments, QStringLiteral("Expected a boolean startup value."));
            return;
        }
        host.applyStartAtLogin(*enable);
        reply.success(host.isStartAtLoginEnabled());
    } else if (method == QLatin1String("getLaunchAtStartup")) {
        reply.success(host.isStartAtLoginEnabled());
    } else if (method == QLatin1String("setMinimizeToTray")) {
        const std::optional<bool> enable = argument.toBool();
        if (!enable) {
            reply.error(kInvalidArguments, QStringLiteral("Expected a boolean tray value."));
            return;
        }
        reply.success(host.setCloseToTray(*enable));
    } else if (method == QLatin1String("showNotification")) {
        const StandardMap *map = argument.map();
        if (!map) {
            reply.error(kInvalidArguments, QStringLiteral("Expected notification title and body."));
            return;
        }
        ToastRequest request;
        request.sound = readBoolArgument(*map, QStringLiteral("sound"), true);
        request.image = readStringArgument(*map, QStringLiteral("image_url"));
        request.body = readStringArgument(*map, QStringLiteral("body"));
        request.title = readStringArgument(*map, QStringLiteral("title"));
        host.showDesktopNotification(request);
        reply.success(true);
    } else if (method == QLatin1String("setUnreadBadge")) {
        const std::optional<qint64> count = argument.toInteger();
        if (!count) {
            reply.error(kInvalidArguments, QStringLiteral("Expected an integer unread count."));
            return;
        }
        // The low 32 bits, as a signed count.
        host.updateUnreadBadge(static_cast<qint32>(static_cast<quint32>(*count)));
        reply.success(true);
    } else {
        reply.notImplemented();
    }
}
