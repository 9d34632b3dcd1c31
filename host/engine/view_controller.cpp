#include "host/engine/view_controller.h"

#include "host/startup_trace.h"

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
    QTimer::singleShot(0, this, [this] {
        _offscreenFramePending = false;
        if (!_view || _view->isVisible()) {
            // Shown meanwhile: the on-screen paint is the frame.
            return;
        }
        const qreal ratio = _view->devicePixelRatioF();
        QImage frame(_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        _rendering = true;
        _view->render(&frame);
        _rendering = false;
        frameDrawn();
    });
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
