#pragma once

// Owns the engine and the root view the app made, and tells the host when a frame has
// been drawn. Destroying it removes the view and then stops the engine.

#include "host/engine/engine.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

class ViewController : public QObject
{
public:
    // Runs the engine's app code and sizes its view. nullptr when there is no engine or the
    // app made no view; "Failed to create view controller." then goes to standard error.
    static std::unique_ptr<ViewController> create(QSize size, std::unique_ptr<Engine> engine);
    ~ViewController() override;

    Engine &engine() { return *_engine; }
    QWidget *view() const { return _view; }

    // Called once, when the next frame has been drawn. A frame is drawn when the view
    // paints on screen, or, while its window is still hidden, when a redraw is forced: the
    // view is then rendered off screen, so that the window can be revealed with its content.
    void setNextFrameCallback(std::function<void()> callback);
    // Makes a frame pending.
    void forceRedraw();

    // How many frames have been drawn so far.
    int frameCount() const { return _frameCount; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ViewController(std::unique_ptr<Engine> engine, QWidget *view);
    void frameDrawn();
    void renderOffscreen();

    static constexpr QEvent::Type kOffscreenFrame = QEvent::Type(QEvent::User + 1);
    // Height of the bands an off-screen frame is drawn in.
    static constexpr int kBandHeight = 64;

    std::unique_ptr<Engine> _engine;
    QPointer<QWidget> _view;
    std::function<void()> _nextFrame;
    bool _offscreenFramePending = false;
    bool _rendering = false;
    int _frameCount = 0;
};
