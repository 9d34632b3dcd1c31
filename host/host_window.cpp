#include "host/host_window.h"

#include "host/startup_trace.h"

#include <QPointer>
#include <QVBoxLayout>

HostWindow::HostWindow(EngineProject project, QString programFolder)
    : _project(std::move(project)), _programFolder(std::move(programFolder)),
      _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

HostWindow::~HostWindow()
{
    // Before QWidget deletes the children: the controller removes the view, then stops the
    // engine.
    teardown();
}

bool HostWindow::open(const QString &title, QPoint origin, QSize size)
{
    teardown();
    setWindowTitle(title);
    move(origin);
    resize(size);
    return onWindowCreated();
}

BinaryMessenger *HostWindow::messenger() const
{
    return _viewController ? &_viewController->engine().messenger() : nullptr;
}

bool HostWindow::onWindowCreated()
{
    _viewController = ViewController::create(size(), Engine::create(_project, _programFolder));
    if (!_viewController) {
        return false;
    }
    StartupTrace::mark("root view made");

    // The platform services hook in here, on messenger(), before the view is embedded: the
    // desktop channel "varnel/windows_desktop", the notification-area icon and the
    // start-menu shortcut. Messages the app sends during its start are delivered on the
    // next turn of the event loop, so a handler set here still receives them.

    _layout->addWidget(_viewController->view());
    QPointer<HostWindow> window = this;
    _viewController->setNextFrameCallback([window] {
        if (window) {
            window->showNormal();
        }
    });
    // A frame must be pending even if the app drew one before the callback was set.
    _viewController->forceRedraw();
    return true;
}

void HostWindow::teardown()
{
    _viewController.reset();
}
