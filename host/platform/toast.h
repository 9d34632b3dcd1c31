#pragma once

// Message toasts. The toast document and the script that would show it under the
// application id are built as pure functions (they are what a toast process is given); on
// this desktop the toast itself goes to the freedesktop notification service over the
// session bus, without waiting for it. Web pictures are downloaded once into a per-user
// cache.

#include "host/platform/desktop_channel.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace Toast {

inline constexpr const char *kDefaultTitle = "Varnel";
inline constexpr const char *kDefaultBody = "You have a new message.";
inline constexpr const char *kCommandPrefix =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ";

// An empty title or body (length 0) replaced by its default.
ToastRequest withDefaults(ToastRequest request);

// &, <, >, the double quote and the apostrophe as entities; the other single quotation
// marks (U+2018 to U+201B), which the script's quoted block also ends on, as character
// references. Everything else, line breaks included, is kept.
QString escapeXml(const QString &text);
QString toastXml(const QString &title, const QString &body, const QString &logoUri, bool sound);
QString toastScript(const QString &xml);
// RFC 4648 Base64 with padding, no line breaks.
QByteArray encodeBase64(const QByteArray &bytes);
// One UTF-16 unit per byte.
QString widenAscii(const QByteArray &ascii);
// The command prefix followed by the script's UTF-16LE bytes in Base64.
QString commandLine(const QString &script);

// FNV-1a 64 over the address's UTF-16 units as little-endian bytes.
quint64 addressHash(const QString &address);
// ".jpg", ".jpeg" or ".png" from the address's last dot before any "?" or "#"; else ".png".
QString imageExtension(const QString &address);
QString cacheFileName(const QString &address);
// "file:", "http://" and "https://" texts unchanged; a path becomes a file URI.
QString toImageUri(const QString &pathOrAddress);
bool isWebAddress(const QString &address);

QString defaultCacheFolder();

} // namespace Toast

// Downloads toast pictures once per address into the cache folder: http and https only, at
// most kMaxBytes, with a time-out; written with QSaveFile. A cached file is never
// refreshed.
class ToastImageCache : public QObject
{
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kTimeoutMs = 10000;

    explicit ToastImageCache(QString folder = Toast::defaultCacheFolder(),
                             QObject *parent = nullptr);

    QString folder() const { return _folder; }
    QString cachedPath(const QString &address) const;
    // Calls done with the cached file's path, or an empty path when the address is not a
    // web address or the download failed. Called later, never from inside fetch.
    void fetch(const QString &address, std::function<void(QString path)> done);
    int downloadsStarted() const { return _downloadsStarted; }

private:
    QString _folder;
    QNetworkAccessManager *_network = nullptr;
    QHash<QString, QList<std::function<void(QString)>>> _pending;
    int _downloadsStarted = 0;
};

// Shows toasts through org.freedesktop.Notifications.
class ToastPresenter
{
public:
    virtual ~ToastPresenter() = default;
    virtual void show(const ToastRequest &request) = 0;
};

class FreedesktopToasts : public ToastPresenter
{
public:
    // defaultLogo: the app's brand picture, used when the request has no usable picture.
    FreedesktopToasts(QString defaultLogo, ToastImageCache *cache);
    void show(const ToastRequest &request) override;

    // The picture a request ends up with: its cached web picture, else the default logo
    // (only web addresses are fetched; anything else falls back too).
    void resolveImage(const QString &image, std::function<void(QString uri)> done);

    static bool available();

private:
    void notify(const ToastRequest &request, const QString &imageUri);

    QString _defaultLogo;
    QPointer<ToastImageCache> _cache;
};
