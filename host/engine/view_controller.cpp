#include "host/engine/view_controller.h"

#include "host/startup_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <cstdio>

std::unique_ptr<ViewController> ViewController::create(QSize size, std::unique_ptr<Engine> engine)
{
    QWidget *view = engine ? engine->run() : nullptr;
    if (!view) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    view->resize(size);
    return std::unique_ptr<ViewController>(new ViewController(std::move(engine), view));
}

ViewController::ViewController(std::unique_ptr<Engine> engine, QWidget *view)
    : _engine(std::move(engine)), _view(view)
{
    _view->installEventFilter(this);
}

ViewController::~ViewController()
{
    // The view first: the app's widgets may still talk to the engine while they go.
    delete _view.data();
    _engine.reset();
}

void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    _nextFrame = std::move(callback);
}

void ViewController::forceRedraw()
{
    if (!_view) {
        return;
    }
    if (_view->isVisible()) {
        _view->update();
        return;
    }
    if (_offscreenFramePending) {
        return;
    }
    _offscreenFramePending = true;
    // Ahead of everything else queued: the app's own start-up work (reading the stored
    // session, its first requests) goes on after the frame instead of delaying it.
    QCoreApplication::postEvent(this, new QEvent(kOffscreenFrame), Qt::HighEventPriority);
}

bool ViewController::event(QEvent *event)
{
    if (event->type() != kOffscreenFrame) {
        return QObject::event(event);
    }
    _offscreenFramePending = false;
    if (_view && !_view->isVisible()) {
        renderOffscreen();
        frameDrawn();
    }
    // Else shown meanwhile: the on-screen paint is the frame.
    return true;
}

void ViewController::renderOffscreen()
{
    // The frame's pixels are not kept, so it is drawn in bands through one small image:
    // every pixel is drawn as in a whole frame, and the memory touched (first touches of new
    // pages are slow) is a band's.
    const int width = _view->width();
    const int height = _view->height();
    const qreal ratio = _view->devicePixelRatioF();
    QImage band(QSize(width, std::min(height, kBandHeight)) * ratio,
                QImage::Format_ARGB32_Premultiplied);
    if (band.isNull()) {
        return;
    }
    band.setDevicePixelRatio(ratio);
    _rendering = true;
    for (int top = 0; top < height; top += kBandHeight) {
        band.fill(Qt::transparent);
        _view->render(&band, QPoint(), QRegion(0, top, width, std::min(kBandHeight, height - top)));
    }
    _rendering = false;
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _view && event->type() == QEvent::Paint && !_rendering) {
        // Counted once the paint has gone through.
        QTimer::singleShot(0, this, [this] { frameDrawn(); });
    }
    return QObject::eventFilter(watched, event);
}

void ViewController::frameDrawn()
{
    ++_frameCount;
    if (_frameCount == 1) {
        StartupTrace::mark("first frame painted");
    }
    if (_nextFrame) {
        std::function<void()> callback = std::move(_nextFrame);
        _nextFrame = nullptr;
        callback();
    }
}
