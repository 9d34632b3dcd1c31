#include "ui/dialog_card.h"

#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>

// The scrolling part of a dialog (message and body). It asks for the height of its whole
// content, so the dialog is as tall as that when the window has room; with less room it
// shrinks and scrolls, while the title and the actions stay in place.
class DialogBodyScroll : public ScrollArea
{
public:
    DialogBodyScroll()
    {
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        // Sized here, not by QScrollArea: its own sizing keeps a word-wrapped text at the
        // height of a narrower width it measured before.
        setWidgetResizable(false);
    }
    void setBody(QWidget *content)
    {
        setContent(content);
        content->installEventFilter(this);
    }
    void fit()
    {
        QWidget *content = widget();
        if (!content) {
            return;
        }
        int w = width();
        int h = heightForWidth(w);
        const bool scrolls = h > height();
        // The bar shows exactly when the content is cut at this height: left to
        // QAbstractScrollArea, a bar shown while the dialog grew could stay after the content
        // took the whole width again, and cover its right edge.
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (scrolls) {
            w -= verticalScrollBar()->sizeHint().width();
            h = heightForWidth(w);
        }
        content->resize(w, h);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content) {
            return 0;
        }
        return content->hasHeightForWidth() ? content->heightForWidth(width)
                                            : content->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        const int w = content ? content->sizeHint().width() : 0;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, std::min(heightForWidth(width()), 48)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ScrollArea::resizeEvent(event);
        fit();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            fit();
        }
        return ScrollArea::eventFilter(watched, event);
    }
};

DialogCard::DialogCard(const QString &title, QWidget *parent) : ThemedWidget(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, 20);
    _layout->setSpacing(Spacing::lg);
    _icon = new Icon({}, 24, ColorRole::secondary);
    _icon->hide();
    _layout->addWidget(_icon, 0, Qt::AlignHCenter);
    _title = new TextLabel(title, TextRole::headlineSmall, ColorRole::onSurface);
    _title->setWordWrap(true);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _layout->addWidget(_title);
    // Only once it is in the card: shown without a parent, the title would open as a
    // window of its own for a moment (and take the window's activation with it).
    _title->setVisible(!title.isEmpty());
    _scroll = new DialogBodyScroll;
    _scroll->setObjectName(QStringLiteral("dialogBodyScroll"));
    auto *scrolled = new QWidget;
    _bodyLayout = new QVBoxLayout(scrolled);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(Spacing::lg);
    _message = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    _message->setWordWrap(true);
    _message->hide();
    _bodyLayout->addWidget(_message);
    _scroll->setBody(scrolled);
    _layout->addWidget(_scroll, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(Spacing::sm);
    _actions->addStretch(1);
    _layout->addSpacing(8);
    _layout->addLayout(_actions);
}

void DialogCard::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
}

void DialogCard::setIcon(const QString &name)
{
    _icon->setName(name);
    _icon->setVisible(!name.isEmpty());
    _title->setAlignment(name.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter);
}

void DialogCard::setMessage(const QString &message)
{
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
    _scroll->updateGeometry();
}

void DialogCard::setBody(QWidget *body)
{
    delete _body;
    _body = body;
    if (body) {
        // Right after the message, above what addBelowBody() placed.
        _bodyLayout->insertWidget(1, body);
    }
    _scroll->updateGeometry();
}

void DialogCard::addBelowBody(QWidget *widget)
{
    _bodyLayout->addWidget(widget);
    _scroll->updateGeometry();
}

void DialogCard::revealInBody(QWidget *widget)
{
    QWidget *content = _scroll->widget();
    if (!widget || !content || !content->isAncestorOf(widget)) {
        return;
    }
    // Laid out first: a line shown a moment ago has no place of its own until then.
    if (QLayout *layout = content->layout()) {
        layout->activate();
    }
    _scroll->fit();
    _scroll->ensureWidgetVisible(widget, 0, Spacing::sm);
}

Button *DialogCard::addButton(const QString &label, Button::Kind kind)
{
    auto *button = new Button(label, kind);
    _actions->addWidget(button);
    _buttons.append(button);
    return button;
}

void DialogCard::pressPrimaryAction()
{
    for (auto it = _buttons.crbegin(); it != _buttons.crend(); ++it) {
        Button *b = *it;
        if (b && b->kind() == Button::Kind::filled && b->isEnabled() && b->isVisibleTo(this)) {
            b->click();
            return;
        }
    }
}

Button *DialogCard::addAction(const QString &label, Button::Kind kind, const QVariant &answer)
{
    Button *button = addButton(label, kind);
    connect(button, &Button::clicked, this, [this, answer] { close(answer); });
    return button;
}

Button *DialogCard::addCancelAction(const QString &label)
{
    return addAction(label, Button::Kind::text, QVariant());
}

void DialogCard::close(const QVariant &answer)
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->close(answer);
    }
}

void DialogCard::setPreferredWidth(int width)
{
    _width = width;
    updateGeometry();
}

void DialogCard::setContentWidth(int width)
{
    const QMargins margins = _layout->contentsMargins();
    setPreferredWidth(width + margins.left() + margins.right());
}

QSize DialogCard::sizeHint() const
{
    if (_width > 0) {
        return {_width, heightForWidth(_width)};
    }
    const QSize s = _layout->totalSizeHint();
    const int w = std::clamp(s.width(), 312, 560);
    return {w, heightForWidth(w)};
}

int DialogCard::heightForWidth(int width) const
{
    return _layout->totalHeightForWidth(width);
}

QCoro::Task<bool> DialogCard::confirm(QWidget *context, const QString &title,
                                      const QString &message, const QString &confirmLabel,
                                      const QString &cancelLabel, bool destructive)
{
    auto *card = new DialogCard(title);
    card->setMessage(message);
    card->addCancelAction(cancelLabel);
    Button *ok = card->addAction(confirmLabel,
                                 destructive ? Button::Kind::filled : Button::Kind::text, true);
    ok->setDestructive(destructive);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card);
    const QVariant answer = co_await entry->result();
    co_return answer.toBool();
}

QCoro::Task<void> DialogCard::inform(QWidget *context, const QString &title, const QString &message,
                                     const QString &okLabel)
{
    auto *card = new DialogCard(title);
    card->setMessage(message);
    card->addAction(okLabel, Button::Kind::text, true);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card);
    co_await entry->result();
}

#include "moc_dialog_card.cpp"
