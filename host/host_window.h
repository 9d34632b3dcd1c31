#pragma once

// The program's one main window. It starts the engine on the app code, puts the app's
// root view into its client area and shows itself once the engine has drawn the first
// frame.

#include "host/engine/engine_project.h"
#include "host/engine/view_controller.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class BinaryMessenger;
class QVBoxLayout;

class HostWindow : public QWidget
{
public:
    // programFolder: where the project's relative paths start; empty is the program's own
    // folder.
    explicit HostWindow(EngineProject project, QString programFolder = {});
    ~HostWindow() override;

    // Places the window (origin and size in logical pixels), creates the view controller
    // and embeds its view; the window stays hidden until the first frame. False when the
    // engine or its view cannot be made.
    bool open(const QString &title, QPoint origin, QSize size);

    ViewController *viewController() const { return _viewController.get(); }
    // The engine's messenger, on which the host serves its channels; null before open.
    BinaryMessenger *messenger() const;

private:
    bool onWindowCreated();
    void teardown();

    EngineProject _project;
    QString _programFolder;
    QVBoxLayout *_layout;
    std::unique_ptr<ViewController> _viewController;
};
