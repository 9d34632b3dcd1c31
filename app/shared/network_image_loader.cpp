#include "shared/network_image_loader.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    : QObject(parent), _network(new QNetworkAccessManager(this)), _cache(kCacheKilobytes)
{
    _network->setTransferTimeout(kTransferTimeoutMs);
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

QImage NetworkImageLoader::cached(const QString &url) const
{
    const QImage *hit = _cache.object(url);
    return hit ? *hit : QImage();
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
    // `pending` emits done() exactly once, later on the event loop, and only then goes.
    const QImage image = co_await qCoro(pending, &PendingNetworkImage::done);
    co_return image;
}

PendingNetworkImage *NetworkImageLoader::_start(const QString &url)
{
    auto *pending = new PendingNetworkImage(this);
    _pending.insert(url, pending);

    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply *reply = _network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, pending, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (status >= 200 && status < 300) {
            image = QImage::fromData(reply->readAll());
            if (image.isNull()) {
                qCDebug(lcNetworkImage)
                    << "picture from" << reply->url().host() << "could not be decoded";
            }
        } else {
            // Picture URLs may carry signed tokens: only the host is logged.
            qCDebug(lcNetworkImage)
                << "picture from" << reply->url().host() << "failed:" << status << reply->error();
        }
        if (!image.isNull()) {
            _cache.insert(url, new QImage(image),
                          std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        }
        if (_pending.value(url) == pending) {
            _pending.remove(url);
        }
        emit pending->done(image);
        pending->deleteLater();
    });
    return pending;
}

#include "network_image_loader.moc"
