#include "features/admin/admin_ticket_page.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
    return _animation && _animation->state() == QAbstractAnimation::Running;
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
            std::exchange(_closed, {})();
        }
        deleteLater();
    };
    if (!animated) {
        if (_animation) {
            _animation->stop();
        }
        finish();
        return;
    }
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
        _animation = new QVariantAnimation(this);
        _animation->setDuration(kTransitionMs);
        _animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { _place(value.toDouble()); });
    }
    _animation->stop();
    disconnect(_animation, &QVariantAnimation::finished, this, nullptr);
    if (done) {
        connect(_animation, &QVariantAnimation::finished, this, std::move(done));
    }
    _animation->setStartValue(from);
    _animation->setEndValue(to);
    _animation->start();
}

void AdminTicketPage::_place(double offset)
{
    _offset = offset;
    if (!_window) {
        return;
    }
    const QRect area = _window->rect();
    setGeometry(area.translated(int(offset * area.width()), 0));
}
