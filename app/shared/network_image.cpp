#include "shared/network_image.h"

#include "base/tasks.h"
#include "shared/network_image_loader.h"

NetworkImage::NetworkImage(QObject *parent) : QObject(parent) {}

void NetworkImage::setUrl(const QString &url)
{
    if (url == _url) {
        return;
    }
    _url = url;
    _image = QImage();
    _status = Status::none;
    _request();
}

void NetworkImage::setTargetSize(QSize pixels)
{
    if (pixels == _target) {
        return;
    }
    _target = pixels;
    if (!_url.isEmpty()) {
        // The picture at the old size stays until the new one is there.
        _request();
    }
}

void NetworkImage::_request()
{
    if (_url.isEmpty()) {
        _status = Status::none;
        emit changed();
        return;
    }
    // A cached picture shows at once, without a loading frame.
    const QImage hit = NetworkImageLoader::instance().cached(_url, _target);
    if (!hit.isNull()) {
        _image = hit;
        _status = Status::loaded;
        emit changed();
        return;
    }
    if (_status != Status::loaded) {
        _status = Status::loading;
        emit changed();
    }
    _fetch(_url, _target);
}

QCoro::Task<void> NetworkImage::_fetch(QString url, QSize target)
{
    QCoro::Task<QImage> loading = NetworkImageLoader::instance().load(url, target);
    const Outcome<QImage> image = co_await attempt(this, std::move(loading));
    // The component may be gone, or showing another company or size by now.
    if (image.gone() || _url != url || _target != target) {
        co_return;
    }
    image.rethrow();
    _image = *image;
    _status = _image.isNull() ? Status::failed : Status::loaded;
    emit changed();
}

#include "moc_network_image.cpp"
