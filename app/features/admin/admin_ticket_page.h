#pragma once

// The narrow window's ticket page: a full page over the whole window, above the console's
// title and tabs and the shell's floating bar, so that the reply field and its send button
// stay reachable. It slides in from the right and out again when closed.

#include "ui/surface.h"

#include <QPointer>
#include <functional>

class ClockAnimation;

class AdminTicketPage : public Surface
{
public:
    static constexpr int kTransitionMs = 300;

    // Shown at once over `window`, holding `content`; `closed` runs once the page has slid
    // out, just before it is deleted.
    AdminTicketPage(QWidget *window, QWidget *content, std::function<void()> closed);

    QWidget *content() const { return _content; }
    bool isAnimating() const;
    bool isClosing() const { return _closing; }
    // Slides out (at once without `animated`), then deletes itself.
    void closePage(bool animated = true);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _slide(double from, double to, std::function<void()> done);
    // Stops the slide where it stands, without running its `done`.
    void _stopSlide();
    void _place(double offset);

    QPointer<QWidget> _window;
    QWidget *_content;
    std::function<void()> _closed;
    // The offset runs from _from to _to along the animation.
    ClockAnimation *_animation = nullptr;
    double _from = 0;
    double _to = 0;
    double _offset = 0;
    bool _closing = false;
};
