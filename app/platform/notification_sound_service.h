#pragma once

// The sounds for new activity: the alert for a new message from someone else and the click
// for an inbox notification. A sound plays only when the caller's switch is on; it starts
// without waiting and whatever goes wrong with it is ignored.

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class QSoundEffect;

class NotificationSoundService
{
public:
    enum class Sound { alert, click };

    virtual ~NotificationSoundService() = default;

    void playMessage(bool enabled) { _play(enabled, Sound::alert); }
    void playNotification(bool enabled) { _play(enabled, Sound::click); }

    // The asset of each sound, by its app name ("assets/sounds/...").
    static QString assetName(Sound sound);

protected:
    // Starts the sound; may throw, which the caller swallows.
    virtual void startSound(Sound sound) = 0;

private:
    void _play(bool enabled, Sound sound);
};

// This desktop's sounds: our two WAV assets through QtMultimedia, each effect loaded on its
// first use and kept.
class DesktopNotificationSoundService : public NotificationSoundService
{
public:
    explicit DesktopNotificationSoundService(QString assetFolder = sourceAssetFolder());
    ~DesktopNotificationSoundService() override;

    // The source tree's assets folder, the folder tests and tools play from.
    static QString sourceAssetFolder();

    // The file the sound plays from.
    QString filePath(Sound sound) const;
    // The effect made for the sound, or nullptr before its first play.
    const QSoundEffect *effect(Sound sound) const;

protected:
    void startSound(Sound sound) override;

private:
    QString _assetFolder;
    QHash<int, QSoundEffect *> _effects;
};

// For tests: remembers the sounds started, in order.
class RecordingNotificationSoundService : public NotificationSoundService
{
public:
    QList<Sound> played;

protected:
    void startSound(Sound sound) override { played.append(sound); }
};
