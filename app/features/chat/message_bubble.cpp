#include "features/chat/message_bubble.h"

#include "features/chat/attachment_view.h"
#include "l10n/app_localizations.h"
#include "ui/checkbox.h"
#include "ui/control.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/popup_menu.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

const QColor kAccent = QColor::fromRgba(0xFF0F5F4C);

QColor bubbleFill(bool dark, bool selected, bool mine)
{
    if (selected) {
        return QColor::fromRgba(dark ? 0xFF31413D : 0xFFDDEAE3);
    }
    if (mine) {
        return QColor::fromRgba(dark ? 0xFF075E54 : 0xFFD7F5DC);
    }
    return QColor::fromRgba(dark ? 0xFF202C2B : 0xFFF0F2EF);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

// The rounded box of the bubble.
class BubbleBox : public ThemedWidget
{
public:
    using ThemedWidget::ThemedWidget;
    QColor fill;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        p.setPen(selected ? QPen(kAccent, 1.2) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
    }
};

// The replied-to message: accent bar, sender name and preview on a tinted box.
class QuoteView : public ThemedWidget
{
public:
    using ThemedWidget::ThemedWidget;
    QString sender;
    QString preview;
    QColor textColor;

    QSize sizeHint() const override { return {200, 46}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(theme().color(ColorRole::surfaceContainerHighest), 0.75));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(7, 7, 3, 32), 1.5, 1.5);
        const qreal left = 7 + 3 + 7;
        const QRectF nameRect(left, 6, width() - left - 8, 17);
        const QRectF previewRect(left, 23, width() - left - 8, 17);
        p.setFont(theme().font(11, QFont::Black));
        p.setPen(theme().color(ColorRole::primary));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(sender, Qt::ElideRight, int(nameRect.width())));
        p.setFont(theme().font(12));
        p.setPen(textColor);
        p.drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(preview, Qt::ElideRight, int(previewRect.width())));
    }
};

// Pills in a row: the reaction chips, or the star and note chips.
class ChipRow : public ThemedWidget
{
public:
    struct Chip
    {
        QString icon;
        QString text;
    };
    enum class Style { reaction, meta };

    ChipRow(Style style, QWidget *parent = nullptr) : ThemedWidget(parent), _style(style)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setChips(QList<Chip> chips, Qt::Alignment align)
    {
        _chips = std::move(chips);
        _align = align;
        updateGeometry();
        update();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Chip &c : _chips) {
            out << c.text;
        }
        return out;
    }
    QSize sizeHint() const override
    {
        int w = 0;
        for (const Chip &c : _chips) {
            w += _chipWidth(c) + _gap();
        }
        return {std::max(0, w - _gap()), _chips.isEmpty() ? 0 : _height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = theme().isDark();
        const QFont font = _font();
        p.setFont(font);
        int x = _align & Qt::AlignRight ? width() - sizeHint().width() : 0;
        for (const Chip &c : _chips) {
            const int w = _chipWidth(c);
            const QRectF r(x + 0.5, 0.5, w - 1, _height() - 1);
            if (_style == Style::reaction) {
                p.setPen(QPen(theme().color(ColorRole::divider), 1));
                p.setBrush(dark ? QColor::fromRgba(0xFF2B3936) : theme().color(ColorRole::surface));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(dark ? QColor::fromRgba(0xFF31413D) : QColor(255, 255, 255, 153));
            }
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            qreal tx = x + 8;
            if (!c.icon.isEmpty()) {
                Icon::paint(p, QRectF(tx, (_height() - 12) / 2.0, 12, 12), c.icon,
                            theme().color(ColorRole::primary));
                tx += 15;
            }
            p.setPen(dark ? QColor(Qt::white) : theme().color(ColorRole::onSurface));
            p.drawText(QRectF(tx, 0, x + w - tx - 8, _height()), Qt::AlignVCenter | Qt::AlignLeft,
                       c.text);
            x += w + _gap();
        }
    }

private:
    QFont _font() const { return theme().font(_style == Style::reaction ? 12 : 11, QFont::Bold); }
    int _height() const { return _style == Style::reaction ? 24 : 22; }
    int _gap() const { return _style == Style::reaction ? 4 : 5; }
    int _chipWidth(const Chip &c) const
    {
        const QFontMetrics fm(_font());
        return 16 + (c.icon.isEmpty() ? 0 : 15) + fm.horizontalAdvance(c.text);
    }

    Style _style;
    QList<Chip> _chips;
    Qt::Alignment _align = Qt::AlignLeft;
};

MessageBubble::MessageBubble(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("message-bubble"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 4, 0, 4);
    _row->setSpacing(1);

    _checkColumn = new QWidget;
    _checkColumn->setFixedWidth(kSelectionColumn);
    auto *checkLayout = new QVBoxLayout(_checkColumn);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    _check = new Checkbox;
    _check->setObjectName(QStringLiteral("message-select"));
    checkLayout->addWidget(_check, 0, Qt::AlignTop | Qt::AlignLeft);
    connect(_check, &Checkbox::toggled, this, [this] { emit selectToggled(_message); });
    _row->addWidget(_checkColumn);
    _row->addStretch(0);

    auto makeButtons = [this](bool actionsFirst, IconButton *&react, IconButton *&actions) {
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 5, 0, 0);
        line->setSpacing(0);
        react = new IconButton(QStringLiteral("add_reaction"));
        react->setObjectName(QStringLiteral("message-react"));
        actions = new IconButton(QStringLiteral("expand_more"));
        actions->setObjectName(QStringLiteral("message-actions"));
        for (IconButton *b : {react, actions}) {
            b->setFixedSize(kButtonSize, kButtonSize);
            b->setIconSize(18);
        }
        line->addWidget(actionsFirst ? actions : react, 0, Qt::AlignTop);
        line->addWidget(actionsFirst ? react : actions, 0, Qt::AlignTop);
        connect(react, &IconButton::clicked, this, &MessageBubble::openReactionPicker);
        connect(actions, &IconButton::clicked, this, &MessageBubble::openActions);
        return holder;
    };
    _leftButtons = makeButtons(true, _reactLeft, _actionsLeft);
    _row->addWidget(_leftButtons, 0, Qt::AlignTop);

    _column = new QWidget;
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _box = new BubbleBox;
    _box->setMaximumWidth(kMaxBubbleWidth);
    auto *inner = new QVBoxLayout(_box);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(6);
    _quote = new QuoteView;
    _quote->setObjectName(QStringLiteral("message-quote"));
    _quote->setFixedHeight(46);
    inner->addWidget(_quote);
    _deletedRow = new QWidget;
    auto *deletedLine = new QHBoxLayout(_deletedRow);
    deletedLine->setContentsMargins(0, 0, 0, 0);
    deletedLine->setSpacing(6);
    deletedLine->addWidget(new Icon(QStringLiteral("block"), 16, ColorRole::onSurface));
    _deleted = new TextLabel(QStringLiteral("Deleted message"));
    _deleted->setObjectName(QStringLiteral("message-deleted"));
    QFont italic = _deleted->font();
    italic.setItalic(true);
    _deleted->setFont(italic);
    deletedLine->addWidget(_deleted, 1);
    inner->addWidget(_deletedRow);
    _text = new TextLabel;
    _text->setObjectName(QStringLiteral("message-text"));
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(_text);
    _tileGap = new QWidget;
    _tileGap->setFixedHeight(2);
    inner->addWidget(_tileGap);
    _tile = new AttachmentTile;
    _tile->setMinimumWidth(230);
    connect(_tile, &AttachmentTile::previewRequested, this, &MessageBubble::previewRequested);
    connect(_tile, &AttachmentTile::downloadRequested, this, &MessageBubble::downloadRequested);
    inner->addWidget(_tile);
    _type = new TextLabel;
    _type->setObjectName(QStringLiteral("message-type"));
    inner->addWidget(_type);
    _edited = new TextLabel(QStringLiteral("Edited"));
    _edited->setObjectName(QStringLiteral("message-edited"));
    _edited->setFontSpec(11);
    QFont editedFont = _edited->font();
    editedFont.setItalic(true);
    _edited->setFont(editedFont);
    inner->addWidget(_edited);
    _marks = new ChipRow(ChipRow::Style::meta);
    _marks->setObjectName(QStringLiteral("message-marks"));
    inner->addWidget(_marks);
    column->addWidget(_box);
    _reactions = new ChipRow(ChipRow::Style::reaction);
    _reactions->setObjectName(QStringLiteral("message-reactions"));
    column->addWidget(_reactions);
    _row->addWidget(_column, 0, Qt::AlignTop);

    _rightButtons = makeButtons(false, _reactRight, _actionsRight);
    _row->addWidget(_rightButtons, 0, Qt::AlignTop);
    _row->addStretch(1);
}

IconButton *MessageBubble::reactButton() const
{
    return _state.isMine ? _reactLeft : _reactRight;
}

IconButton *MessageBubble::actionsButton() const
{
    return _state.isMine ? _actionsLeft : _actionsRight;
}

QRect MessageBubble::bubbleGeometry() const
{
    return _box->geometry().translated(_column->pos());
}

void MessageBubble::bind(const ChatMessage &message, const BubbleState &state)
{
    _message = message;
    _state = state;
    _content = MessageRules::bubbleContent(message, state.isStarred, state.note);
    const MessageRules::BubbleContent &c = _content;

    _checkColumn->setVisible(state.selectionMode);
    {
        const QSignalBlocker block(_check);
        _check->setChecked(state.isSelected);
    }
    // Own messages on the right, their buttons before them.
    _row->setStretch(1, state.isMine ? 1 : 0);
    _row->setStretch(5, state.isMine ? 0 : 1);
    _leftButtons->setVisible(state.isMine);
    _rightButtons->setVisible(!state.isMine);
    _row->setAlignment(_column, Qt::AlignTop | (state.isMine ? Qt::AlignRight : Qt::AlignLeft));

    _quote->setVisible(c.hasQuote);
    _quote->sender = c.quoteSender;
    _quote->preview = c.quotePreview;
    _deletedRow->setVisible(c.deleted);
    _text->setVisible(!c.deleted && !c.text.isEmpty());
    _text->setText(c.text);
    // A wrapping label asks for little width; the bubble grows with its text up to its limit.
    const int textWidth =
        c.text.isEmpty() ? 0 : _text->fontMetrics().boundingRect(c.text).width() + 2;
    _text->setMinimumWidth(std::min(textWidth, kMaxBubbleWidth - 20));
    _tileGap->setVisible(c.attachment && !c.text.isEmpty());
    _tile->setVisible(c.attachment);
    if (c.attachment) {
        _tile->setMessage(message);
    }
    _type->setVisible(!c.typeText.isEmpty());
    _type->setText(c.typeText);
    _edited->setVisible(c.edited);
    QList<ChipRow::Chip> marks;
    if (c.starred) {
        marks.append({QStringLiteral("star"), QStringLiteral("Starred")});
    }
    if (!c.note.isEmpty()) {
        marks.append({QStringLiteral("sticky_note_2"), c.note});
    }
    _marks->setChips(marks, Qt::AlignLeft);
    _marks->setVisible(!marks.isEmpty());
    QList<ChipRow::Chip> reactions;
    for (const QString &text : c.reactions) {
        reactions.append({QString(), text});
    }
    _reactions->setChips(reactions, state.isMine ? Qt::AlignRight : Qt::AlignLeft);
    _reactions->setVisible(!reactions.isEmpty());
    qobject_cast<QVBoxLayout *>(_column->layout())
        ->setAlignment(_reactions, state.isMine ? Qt::AlignRight : Qt::AlignLeft);
    qobject_cast<QVBoxLayout *>(_column->layout())
        ->setAlignment(_box, state.isMine ? Qt::AlignRight : Qt::AlignLeft);
    _applyColors();
    const AppLocalizations &l10n = AppLocalizations::current();
    for (IconButton *b : {_reactLeft, _reactRight}) {
        b->setToolTip(l10n.react());
    }
    for (IconButton *b : {_actionsLeft, _actionsRight}) {
        b->setToolTip(l10n.messageActions());
    }
    updateGeometry();
}

void MessageBubble::themeChanged()
{
    _applyColors();
}

void MessageBubble::_applyColors()
{
    const bool dark = theme().isDark();
    const QColor text = dark ? QColor(Qt::white) : theme().color(ColorRole::onSurface);
    _box->fill = bubbleFill(dark, _state.isSelected, _state.isMine);
    _box->selected = _state.isSelected;
    _quote->textColor = text;
    _text->setColor(text);
    _type->setColor(text);
    _deleted->setColor(withAlpha(text, 0.72));
    _edited->setColor(withAlpha(text, 0.65));
    _box->update();
    _quote->update();
}

int MessageBubble::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void MessageBubble::openActions()
{
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("message-actions-menu"));
    menu->setItems(MessageRules::bubbleMenuItems(_state.isMine, _state.canEdit, _state.isStarred,
                                                 _state.isSelected, _state.canReport));
    menu->setMinimumMenuWidth(245);
    const ChatMessage message = _message;
    QPointer<MessageBubble> self(this);
    connect(menu, &PopupMenu::triggered, this, [self, message](const QString &id) {
        if (self) {
            emit self->actionChosen(id, message);
        }
    });
    menu->popup(actionsButton());
}

void MessageBubble::openReactionPicker()
{
    auto *picker = new ReactionPicker;
    QWidget *anchor = reactButton();
    const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
    OverlayEntry *entry = OverlayHost::of(this)->showPopup(picker, at);
    const ChatMessage message = _message;
    QPointer<MessageBubble> self(this);
    connect(entry, &OverlayEntry::closed, this, [self, message](const QVariant &answer) {
        if (self && answer.isValid() && !answer.toString().isEmpty()) {
            emit self->reactionChosen(message, answer.toString());
        }
    });
}

namespace {

class EmojiButton : public Control
{
public:
    EmojiButton(const QString &emoji, QWidget *parent = nullptr) : Control(parent), _emoji(emoji)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(emoji);
    }
    QString emoji() const { return _emoji; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        Paint::stateLayer(p, path, theme().color(ColorRole::onSurface), stateOpacity());
        QFont f = font();
        f.setPixelSize(22);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    }

private:
    QString _emoji;
};

} // namespace

ReactionPicker::ReactionPicker(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("reaction-picker"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(6);
    for (const QString &reaction : MessageRules::reactionChoices()) {
        auto *button = new EmojiButton(reaction);
        button->setObjectName(QStringLiteral("reaction-choice"));
        connect(button, &Control::clicked, this, [this, reaction] { _choose(reaction); });
        line->addWidget(button);
    }
    auto *more = new IconButton(QStringLiteral("add"));
    more->setObjectName(QStringLiteral("reaction-more"));
    connect(more, &IconButton::clicked, this, [this] { _choose(QString()); });
    line->addWidget(more);
}

QSize ReactionPicker::sizeHint() const
{
    return {layout()->sizeHint().width(), kHeight};
}

void ReactionPicker::_choose(const QString &reaction)
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->close(reaction.isEmpty() ? QVariant() : QVariant(reaction));
    }
}

void ReactionPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PopupMenu::menuSurfaceColor());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
