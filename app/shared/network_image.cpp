#include "shared/network_image.h"

#include "shared/network_image_loader.h"

#include <QPointer>

NetworkImage::NetworkImage(QObject *parent) : QObject(parent) {}

void NetworkImage::setUrl(const QString &url)
{
    if (url == _url) {
        return;
    }
    _url = url;
    _image = QImage();
    if (url.isEmpty()) {
        _status = Status::none;
        emit changed();
        return;
    }
    // A cached picture shows at once, without a loading frame.
    const QImage hit = NetworkImageLoader::instance().cached(url);
    if (!hit.isNull()) {
        _image = hit;
        _status = Status::loaded;
        emit changed();
        return;
    }
    _status = Status::loading;
    emit changed();
    _fetch(url);
}

QCoro::Task<void> NetworkImage::_fetch(QString url)
{
    QPointer<NetworkImage> self(this);
    const QImage image = co_await NetworkImageLoader::instance().load(url);
    // The component may be gone, or showing another company by now.
    if (!self || _url != url) {
        co_return;
    }
    _image = image;
    _status = image.isNull() ? Status::failed : Status::loaded;
    emit changed();
}
