#pragma once

// Follows the system's fonts while the host runs: the default font the platform theme gives
// (which Qt makes the application font) and the set of fonts that can be used. The engine
// then reloads its fonts: every widget lays out its text again.

#include <QFont>
#include <QObject>
#include <functional>

class SystemFontWatcher : public QObject
{
public:
    // changed runs once per turn of the event loop however many changes that turn brought.
    explicit SystemFontWatcher(std::function<void()> changed, QObject *parent = nullptr);
    ~SystemFontWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();

    std::function<void()> _changed;
    QFont _applicationFont;
    bool _pending = false;
};

// Sends every widget a font change, so that text measured with the fonts of before is
// measured again. Qt sends it itself only to widgets that inherit a changed application
// font; widgets with a font of their own, and a change of the installed fonts, get none.
void reloadWidgetFonts();
