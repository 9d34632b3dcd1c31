/*
 * Runs the registration as one chain of awaited steps, where the device token obtained last
 * decides whether a request is sent at all.
 */
#include "core/services/push_notification_service.h"

#include "core/api/api_client.h"

#include "platform/push_messaging.h"
#include <QPointer>

PushNotificationService::PushNotificationService(PushMessaging *messaging) : _messaging(messaging)
{
    if (!_messaging) {
        _ownedMessaging = std::make_unique<DesktopPushMessaging>();
        _messaging = _ownedMessaging.get();
    }
}

// Defined here because the unique_ptr needs the complete PushMessaging, which the header only
// declares.
PushNotificationService::~PushNotificationService() = default;

QCoro::Task<void> PushNotificationService::registerToken(ApiClient &api)
{
    // The first step that fails ends the registration silently, and so does the service or
    // the client going meanwhile.
    const LifeWatch life = _life.watch();
    // The reference would dangle if the client went during a wait; this pointer turns null
    // instead.
    const QPointer<ApiClient> client(&api);
    try {
        co_await _messaging->initialize();
        if (life.gone()) {
            co_return;
        }
        co_await _messaging->requestPermission();
        if (life.gone()) {
            co_return;
        }
        const std::optional<QString> token = co_await _messaging->deviceToken();
        // No member is used from here on, so only the client has to be still there.
        if (token && client) {
            Json::Object body;
            body["platform"] = "windows";
            body["token"] = Json::fromQString(*token);
            co_await api.post(QStringLiteral("/device-tokens"), std::move(body));
        }
    } catch (...) {
    }
}
