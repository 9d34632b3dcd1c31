#include "features/admin/admin_ticket_page.h"

#include "shared/app_shell.h"
#include "ui/floating_nav_bar.h"
#include "ui/page_stack.h"

#include <QVBoxLayout>

AdminTicketPage::AdminTicketPage(PageStack *stack, QWidget *content, std::function<void()> closed,
                                 bool animated)
    : Surface(ColorRole::scaffoldBackground), _stack(stack), _content(content),
      _closed(std::move(closed))
{
    setObjectName(QStringLiteral("admin-ticket-page"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->addWidget(content);
    content->show();
    connect(stack, &PageStack::popped, this, [this](QWidget *page) {
        if (page != this) {
            return;
        }
        _closing = true;
        if (_closed) {
            std::exchange(_closed, {})();
        }
    });
    stack->push(this, animated);
    _placeAboveTheBar();
}

QWidget *AdminTicketPage::takeContent()
{
    QWidget *content = _content;
    _content = nullptr;
    if (content) {
        _layout->removeWidget(content);
        content->setParent(nullptr);
    }
    return content;
}

bool AdminTicketPage::isAnimating() const
{
    return _stack && _stack->isAnimating();
}

void AdminTicketPage::closePage(bool animated)
{
    if (_closing || !_stack) {
        return;
    }
    // Only the top page can go; a page pushed over this one goes with it.
    while (_stack->count() > 1 && _stack->currentPage() != this) {
        _stack->pop(false);
    }
    _stack->pop(animated);
}

void AdminTicketPage::resizeEvent(QResizeEvent *event)
{
    Surface::resizeEvent(event);
    _placeAboveTheBar();
}

void AdminTicketPage::_placeAboveTheBar()
{
    const QWidget *w = window();
    const bool bar = w && w->width() < AppShell::kWideBreakpoint;
    const int bottom = bar ? FloatingNavBar::occupiedHeight() + 8 : 0;
    if (_layout->contentsMargins().bottom() != bottom) {
        _layout->setContentsMargins(0, 0, 0, bottom);
    }
}
