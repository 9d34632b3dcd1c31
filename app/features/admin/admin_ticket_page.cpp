/*
 * Slides a page over its window from the right and back out again, at the window's size. One
 * offset drives it: 0 covers the window, 1 lies just past its right edge. _slide animates the
 * offset, _place turns it into geometry, and a resize of the window places the page again at the
 * offset it had reached.
 */
#include "features/admin/admin_ticket_page.h"

#include "ui/clock_animation.h"

#include <QEvent>
#include <QVBoxLayout>

AdminTicketPage::AdminTicketPage(QWidget *window, QWidget *content, std::function<void()> closed)
    : Surface(ColorRole::scaffoldBackground, window), _window(window), _content(content),
      _closed(std::move(closed))
{
    setObjectName(QStringLiteral("admin-ticket-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->installEventFilter(this);
    _place(1);
    raise();
    show();
    _slide(1, 0, {});
}

bool AdminTicketPage::isAnimating() const
{
    return _animation && _animation->isRunning();
}

void AdminTicketPage::closePage(bool animated)
{
    if (_closing) {
        return;
    }
    _closing = true;
    auto finish = [this] {
        hide();
        if (_closed) {
            // Emptied before the call, so the callback runs at most once.
            std::exchange(_closed, {})();
        }
        deleteLater();
    };
    if (!animated) {
        _stopSlide();
        finish();
        return;
    }
    // Starting at the current offset lets a page closed halfway in turn back from there without a
    // jump.
    _slide(_offset, 1, finish);
}

bool AdminTicketPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize) {
        _place(_offset);
    }
    return Surface::eventFilter(watched, event);
}

void AdminTicketPage::_slide(double from, double to, std::function<void()> done)
{
    if (!_animation) {
        _animation = new ClockAnimation(nullptr, kTransitionMs, Easing::easeOutCubic, this);
        connect(_animation, &ClockAnimation::valueChanged, this,
                [this] { _place(_from + (_to - _from) * _animation->value()); });
    }
    _stopSlide();
    if (done) {
        connect(_animation, &ClockAnimation::finished, this, std::move(done));
    }
    _from = from;
    _to = to;
    _animation->start();
}

void AdminTicketPage::_stopSlide()
{
    if (!_animation) {
        return;
    }
    disconnect(_animation, &ClockAnimation::finished, this, nullptr);
    // With both ends equal, whatever value the jump reports places the page where it already is.
    _from = _to = _offset;
    _animation->jumpTo(1);
}

void AdminTicketPage::_place(double offset)
{
    _offset = offset;
    if (!_window) {
        return;
    }
    const QRect area = _window->rect();
    // Offset 0.25 in a 400 px window puts the left edge at 100.
    setGeometry(area.translated(int(offset * area.width()), 0));
}
