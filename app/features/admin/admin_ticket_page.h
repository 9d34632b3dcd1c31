#pragma once

// The narrow window's ticket page: a page pushed onto the console's page stack. It slides in
// over the console's title, tabs and list, which the stack then hides, so that neither Tab
// nor assistive technology reaches what it covers. The shell's floating bar lies over the
// page's bottom in a narrow window: the page's content ends above it.

#include "ui/surface.h"

#include <QPointer>
#include <functional>

class PageStack;
class QVBoxLayout;

class AdminTicketPage : public Surface
{
public:
    // Pushed onto `stack` at once (sliding in unless `animated` is false), holding
    // `content`; `closed` runs once the page has left the stack, just before it is deleted.
    AdminTicketPage(PageStack *stack, QWidget *content, std::function<void()> closed,
                    bool animated = true);

    QWidget *content() const { return _content; }
    // Gives up the content (without a parent, hidden) before the page closes.
    QWidget *takeContent();
    bool isAnimating() const;
    bool isClosing() const { return _closing; }
    // Pops the page (at once without `animated`); it is deleted afterwards.
    void closePage(bool animated = true);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeAboveTheBar();

    QPointer<PageStack> _stack;
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
    std::function<void()> _closed;
    bool _closing = false;
};
