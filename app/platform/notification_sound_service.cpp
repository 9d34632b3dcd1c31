#include "platform/notification_sound_service.h"

#include "base/source_asset_folder.h"

#include <QSoundEffect>
#include <QUrl>

QString NotificationSoundService::assetName(Sound sound)
{
    switch (sound) {
    case Sound::alert:
        return QStringLiteral("assets/sounds/message_alert.wav");
    case Sound::click:
        return QStringLiteral("assets/sounds/notification_click.wav");
    }
    return {};
}

void NotificationSoundService::_play(bool enabled, Sound sound)
{
    if (!enabled) {
        return;
    }
    try {
        startSound(sound);
    } catch (...) {
        // A sound is a courtesy; nothing it does may reach the store.
    }
}

QString DesktopNotificationSoundService::sourceAssetFolder()
{
    return ::sourceAssetFolder();
}

DesktopNotificationSoundService::DesktopNotificationSoundService(QString assetFolder)
    : _assetFolder(std::move(assetFolder))
{
}

DesktopNotificationSoundService::~DesktopNotificationSoundService()
{
    qDeleteAll(_effects);
}

QString DesktopNotificationSoundService::filePath(Sound sound) const
{
    static const QString prefix = QStringLiteral("assets/");
    return _assetFolder + QLatin1Char('/') + assetName(sound).mid(prefix.size());
}

const QSoundEffect *DesktopNotificationSoundService::effect(Sound sound) const
{
    return _effects.value(int(sound), nullptr);
}

void DesktopNotificationSoundService::startSound(Sound sound)
{
    QSoundEffect *&effect = _effects[int(sound)];
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(QUrl::fromLocalFile(filePath(sound)));
    }
    // A play asked for while the file still loads starts once it has loaded; a sound
    // still playing starts again from its beginning.
    effect->stop();
    effect->play();
}
