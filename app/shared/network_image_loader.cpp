#include "shared/network_image_loader.h"

#include "base/lifetime.h"
#include "core/api/client_headers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <memory>

Q_LOGGING_CATEGORY(lcNetworkImage, "varnel.shared.image")

// One download; everyone waiting for the same URL awaits its done().
class PendingNetworkImage : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(const QImage &image);
};

namespace {

// Runs `work` on `pool`; the future's watcher brings the result back to the UI thread.
template <class Work> QFuture<QImage> offThread(QThreadPool &pool, Work work)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

NetworkImageLoader &NetworkImageLoader::instance()
{
    // Owned by the application, so it goes away with the event loop it depends on.
    static QPointer<NetworkImageLoader> loader;
    if (!loader) {
        loader = new NetworkImageLoader(QCoreApplication::instance());
    }
    return *loader;
}

NetworkImageLoader::NetworkImageLoader(QObject *parent)
    : QObject(parent), _cache(kCacheKilobytes), _network(new QNetworkAccessManager)
{
    _network->setTransferTimeout(kTransferTimeoutMs);
    // Two at a time: a screen of new avatars must not take every core.
    _workers.setMaxThreadCount(2);
    _downloads.setObjectName(QStringLiteral("picture downloads"));
    _network->moveToThread(&_downloads);
    // Deleted on its own thread, with the replies still open.
    connect(&_downloads, &QThread::finished, _network, &QObject::deleteLater);
    _downloads.start();
}

NetworkImageLoader::~NetworkImageLoader()
{
    // Before the workers go: the downloads hand their bytes to them.
    _downloads.quit();
    _downloads.wait();
}

QString NetworkImageLoader::_key(const QString &url, QSize pixels)
{
    if (pixels.isEmpty()) {
        return url;
    }
    return url + QChar(0) + QString::number(pixels.width()) + QLatin1Char('x') +
           QString::number(pixels.height());
}

QImage NetworkImageLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > kMaxPixels) {
            qCDebug(lcNetworkImage) << "picture of" << size << "is too large; not decoded";
            return {};
        }
        // Halved until it fits: JPEG decodes straight to 1/2, 1/4, 1/8 of its size, far less
        // work and memory than decoding it whole and scaling it afterwards.
        QSize kept = size;
        while (std::max(kept.width(), kept.height()) > kMaxSide) {
            kept = QSize(std::max(1, kept.width() / 2), std::max(1, kept.height() / 2));
        }
        if (kept != size) {
            reader.setScaledSize(kept);
        }
    }
    return reader.read();
}

QImage NetworkImageLoader::scaledToCover(const QImage &image, QSize pixels)
{
    if (image.isNull() || pixels.isEmpty()) {
        return image;
    }
    const double scale =
        std::max(double(pixels.width()) / image.width(), double(pixels.height()) / image.height());
    if (scale >= 1.0) {
        return image;
    }
    return image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

bool NetworkImageLoader::isFetchable(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QImage NetworkImageLoader::cached(const QString &url, QSize pixels)
{
    const QString key = _key(url, pixels);
    if (const QImage *hit = _cache.object(key)) {
        return *hit;
    }
    const QImage *full = pixels.isEmpty() ? nullptr : _cache.object(url);
    if (!full || qint64(full->width()) * full->height() > kInlineScalePixels) {
        return {};
    }
    const QImage scaled = scaledToCover(*full, pixels);
    _cache.insert(key, new QImage(scaled), std::max<qsizetype>(1, scaled.sizeInBytes() / 1024));
    return scaled;
}

void NetworkImageLoader::clearCache()
{
    _cache.clear();
}

QCoro::Task<QImage> NetworkImageLoader::load(QString url)
{
    if (const QImage *hit = _cache.object(url)) {
        co_return *hit;
    }
    if (!isFetchable(url)) {
        qCDebug(lcNetworkImage) << "picture URL is not http(s); not fetched";
        co_return QImage();
    }
    PendingNetworkImage *pending = _pending.value(url);
    if (!pending) {
        pending = _start(url);
    }
    // `pending` emits done() exactly once, later on the event loop, and only then goes; or
    // it goes unanswered with the loader, when the application ends.
    const auto done = co_await signalOrEnd(pending, &PendingNetworkImage::done);
    co_return done ? std::get<0>(*done) : QImage();
}

QCoro::Task<QImage> NetworkImageLoader::load(QString url, QSize pixels)
{
    if (pixels.isEmpty()) {
        co_return co_await load(url);
    }
    const QString key = _key(url, pixels);
    if (const QImage hit = cached(url, pixels); !hit.isNull()) {
        co_return hit;
    }
    if (!isFetchable(url)) {
        co_return co_await load(url); // logs and gives nothing
    }
    PendingNetworkImage *pending = _pending.value(key);
    if (!pending) {
        pending = _startScaling(url, pixels);
    }
    const auto done = co_await signalOrEnd(pending, &PendingNetworkImage::done);
    co_return done ? std::get<0>(*done) : QImage();
}

PendingNetworkImage *NetworkImageLoader::_startScaling(const QString &url, QSize pixels)
{
    auto *pending = new PendingNetworkImage(this);
    const QString key = _key(url, pixels);
    _pending.insert(key, pending);
    // The picture first (shared with every other size), then its one scaled copy.
    [](NetworkImageLoader *self, QString url, QString key, QSize pixels,
       QPointer<PendingNetworkImage> pending) -> QCoro::Task<void> {
        const QImage picture = co_await self->load(url);
        if (!pending) {
            co_return;
        }
        if (picture.isNull()) {
            self->_finish(key, pending, picture);
            co_return;
        }
        auto *watcher = new QFutureWatcher<QImage>(pending);
        connect(watcher, &QFutureWatcherBase::finished, pending, [self, key, pending, watcher] {
            self->_finish(key, pending, watcher->future().result());
        });
        watcher->setFuture(offThread(self->_workers,
                                     [picture, pixels] { return scaledToCover(picture, pixels); }));
    }(this, url, key, pixels, pending);
    return pending;
}

void NetworkImageLoader::_finish(const QString &key, PendingNetworkImage *pending,
                                 const QImage &image)
{
    if (!image.isNull()) {
        _cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    if (_pending.value(key) == pending) {
        _pending.remove(key);
    }
    emit pending->done(image);
    // Waiters resume through queued calls to `pending`: it may go only after them, so its
    // deletion is queued behind them (a deleteLater() could be flushed first).
    QMetaObject::invokeMethod(pending, &QObject::deleteLater, Qt::QueuedConnection);
}

PendingNetworkImage *NetworkImageLoader::_start(const QString &url)
{
    auto *pending = new PendingNetworkImage(this);
    _pending.insert(url, pending);

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    auto *watcher = new QFutureWatcher<QImage>(pending);
    connect(watcher, &QFutureWatcherBase::finished, pending, [this, pending, watcher, url] {
        // No result only when the downloads stopped first, at the program's end.
        const QFuture<QImage> future = watcher->future();
        _finish(url, pending, future.resultCount() > 0 ? future.result() : QImage());
    });
    watcher->setFuture(promise->future());

    QMetaObject::invokeMethod(_network, [network = _network, workers = &_workers, url, promise] {
        QNetworkRequest request{QUrl(url)};
        setClientHeaders(request);
        request.setTransferTimeout(kTransferTimeoutMs);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QNetworkReply *reply = network->get(request);
        connect(reply, &QNetworkReply::finished, reply, [reply, workers, promise] {
            reply->deleteLater();
            const QString host = reply->url().host();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300) {
                // Picture URLs may carry signed tokens: only the host is logged.
                qCDebug(lcNetworkImage)
                    << "picture from" << host << "failed:" << status << reply->error();
                promise->addResult(QImage());
                promise->finish();
                return;
            }
            workers->start([promise, host, bytes = reply->readAll()] {
                const QImage image = decode(bytes);
                if (image.isNull()) {
                    qCDebug(lcNetworkImage) << "picture from" << host << "could not be decoded";
                }
                promise->addResult(image);
                promise->finish();
            });
        });
    });
    return pending;
}

#include "network_image_loader.moc"

#include "moc_network_image_loader.cpp"
