// Entry point of the app code library. The host resolves `varnel_app_main`
// (messaging/app_abi.h) and calls it once on the UI thread.
#include "build_config.h"
#include "core/api/api_client.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/channel_desktop_integration_service.h"
#include "core/services/push_notification_service.h"
#include "core/state/app_state.h"
#include "messaging/app_abi.h"
#include "messaging/imported_messenger.h"
#include "platform/notification_sound_service.h"
#include "platform/secure_store.h"
#include "root/varnel_app.h"
#include "shared/asset_folder.h"
#include "ui/kit.h"

#include <QWidget>

extern "C" __attribute__((visibility("default"))) QWidget *
varnel_app_main(int argc, char **argv, const VarnelEngineContext *engine)
{
    // The app defines no command-line options of its own.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (engine && engine->assetFolder) {
        AssetFolder::set(QString::fromUtf8(engine->assetFolder));
    }
    Kit::initialise();

    // The secure store lives as long as the program: the client reads it until the end.
    static std::unique_ptr<SecureStore> storage = makeDesktopSecureStore();
    auto api = std::make_unique<ApiClient>(QStringLiteral(VARNEL_API_BASE_URL), storage.get());
    auto realtime = std::make_unique<WebSocketRealtimeService>();
    auto push = std::make_unique<PushNotificationService>();

    // The host's messenger is installed before anything of the app exists: the store sends
    // its first desktop settings while the root is being made, and a call sent before the
    // install would go to the messenger without a peer and fail as not implemented. It
    // stays installed while the root lives.
    auto *messengerLife = new QObject();
    if (engine && engine->messenger) {
        ImportedMessenger::installAsDefault(engine->messenger, messengerLife);
    }

    // The desktop layers outlive the store: the root deletes its store before it is
    // destroyed, and these go with it.
    auto *desktop = new ChannelDesktopIntegrationService();
    auto *sounds = new DesktopNotificationSoundService(AssetFolder::folder());
    AppStatePlatform platform;
    platform.desktop = desktop;
    platform.sounds = sounds;
    auto *root =
        new VarnelApp(std::move(api), std::move(realtime), std::move(push), platform, nullptr);
    QObject::connect(root, &QObject::destroyed, [desktop, sounds, messengerLife] {
        delete sounds;
        delete desktop;
        delete messengerLife;
    });
    return root;
}
