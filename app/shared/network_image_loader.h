#pragma once

// Fetches pictures by URL for the shared components (company avatars and covers). Only
// absolute http and https URLs are fetched; a picture is requested once per URL while it
// is on its way and kept in memory afterwards, so every avatar of the same company shares
// one download. No credentials travel with these requests: the API token and cookies are
// never sent to the picture hosts.

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class PendingNetworkImage;

class NetworkImageLoader : public QObject
{
    Q_OBJECT
public:
    // Same inactivity limit as the API client: a stalled picture host fails instead of
    // leaving a request open for good.
    static constexpr int kTransferTimeoutMs = 60000;
    // Decoded pictures kept, in kilobytes of image memory.
    static constexpr int kCacheKilobytes = 64 * 1024;

    static NetworkImageLoader &instance();

    // True for an absolute http or https URL with a host.
    static bool isFetchable(const QString &url);

    // The picture at `url` (the text as given, not trimmed): from the cache, or fetched.
    // A null image when the URL may not be fetched, the request fails, the answer is not
    // a 2xx, or its bytes are no picture. Never throws.
    QCoro::Task<QImage> load(QString url);

    // The cached picture, or a null image.
    QImage cached(const QString &url) const;
    void clearCache();

private:
    explicit NetworkImageLoader(QObject *parent);
    PendingNetworkImage *_start(const QString &url);

    QNetworkAccessManager *_network;
    QCache<QString, QImage> _cache;
    QHash<QString, QPointer<PendingNetworkImage>> _pending;
};
