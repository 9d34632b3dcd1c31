#pragma once

// Fetches pictures by URL for the shared components (company avatars and covers). Only
// absolute http and https URLs are fetched; a picture is requested once per URL while it
// is on its way and kept in memory afterwards, so every avatar of the same company shares
// one download. No credentials travel with these requests: the API token and cookies are
// never sent to the picture hosts.
//
// Pictures are downloaded on a thread of their own and decoded on worker threads, never on
// the UI thread, under an allocation limit; a picture larger than kMaxSide is decoded at
// half its size (or a quarter, ...) so that it fits. Components ask for the size they draw
// at (load(url, size)): each URL is scaled once per size, on a worker too, and every
// component of that size shares the one scaled copy.

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThread>
#include <QThreadPool>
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
    // Most memory one decoded picture may take, and most pixels its file may declare:
    // beyond them it is no picture.
    static constexpr int kAllocationLimitMb = 128;
    static constexpr qint64 kMaxPixels = 30'000'000;
    // Longest side a picture is kept at, at most.
    static constexpr int kMaxSide = 2048;
    // Pictures up to this many pixels are scaled on the spot by cached().
    static constexpr qint64 kInlineScalePixels = 256 * 256;

    static NetworkImageLoader &instance();

    // True for an absolute http or https URL with a host.
    static bool isFetchable(const QString &url);

    // The picture at `url` (the text as given, not trimmed): from the cache, or fetched.
    // A null image when the URL may not be fetched, the request fails, the answer is not
    // a 2xx, or its bytes are no picture. Never throws.
    QCoro::Task<QImage> load(QString url);
    // The picture scaled (keeping its shape) to cover `pixels`, in device pixels; never
    // enlarged. An empty size gives the picture as load(url) does.
    QCoro::Task<QImage> load(QString url, QSize pixels);

    // The cached picture (at that size), or a null image. A small picture cached at full
    // size is scaled here at once; a large one only by load().
    QImage cached(const QString &url, QSize pixels = {});
    void clearCache();

    // The rules above on the calling thread: bytes to a picture within the limits, and a
    // picture to the size that covers `pixels`.
    static QImage decode(const QByteArray &bytes);
    static QImage scaledToCover(const QImage &image, QSize pixels);

private:
    explicit NetworkImageLoader(QObject *parent);
    ~NetworkImageLoader() override;
    PendingNetworkImage *_start(const QString &url);
    PendingNetworkImage *_startScaling(const QString &url, QSize pixels);
    void _finish(const QString &key, PendingNetworkImage *pending, const QImage &image);
    static QString _key(const QString &url, QSize pixels);

    QCache<QString, QImage> _cache;
    QHash<QString, QPointer<PendingNetworkImage>> _pending; // by cache key
    QThreadPool _workers;
    // The replies live on _downloads: a picture's bytes arrive and are gathered there (a
    // few megabytes copied into fresh memory take several milliseconds).
    QThread _downloads;
    QNetworkAccessManager *_network; // belongs to _downloads
};
