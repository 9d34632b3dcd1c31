/*
 * Shows one message as a bubble that mostly paints itself, and offers its menu and reaction
 * picker. bind() turns a message and its state into content, makes the child widgets it needs and
 * drops the cached measures. _natural() then measures what does not depend on the row's width,
 * _geometry() places every part for a given width, and both the child placement and paintEvent()
 * read those rectangles, so what is measured is what is drawn. A selectable text widget takes over
 * from the painted text when the pointer enters. User actions leave as signals carrying the
 * message; nothing is changed here.
 */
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
#include "ui/wrapped_text.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Selection wins over the sender: a selected bubble has the same fill whether it is one's own or
// not.
QColor bubbleFill(bool selected, bool mine)
{
    if (selected) {
        return Theme::instance().data().app.bubbleSelected;
    }
    if (mine) {
        return Theme::instance().data().app.bubbleOutgoing;
    }
    return Theme::instance().data().app.bubbleIncoming;
}

constexpr int kRowMargin = 4;  // above and below the row
constexpr int kButtonsTop = 5; // the buttons sit this much below the box's top
constexpr int kPad = 10;       // inside the box
constexpr int kGap = 6;        // between the box's parts
constexpr int kColumnGap = 4;  // between the box and the reactions under it
constexpr int kQuoteHeight = 46;
constexpr int kQuoteWidth = 200;
constexpr int kTileGap = 2; // an extra space between a text and its attachment tile
constexpr int kTileWidth = 260;
constexpr int kTileMinWidth = 230;
constexpr int kDeletedIcon = 16;
constexpr int kReactionChipHeight = 24;
constexpr int kMetaChipHeight = 22;
constexpr int kSelectionCheckHeight = 40;

// The size a plain one-line label asks for.
QSize lineSize(const QFontMetrics &fm, const QString &text)
{
    return fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, text).size();
}

} // namespace

MessageBubble::MessageBubble(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("message-bubble"));
    _react = new IconButton(QStringLiteral("add_reaction"), IconButton::Kind::standard, this);
    _react->setObjectName(QStringLiteral("message-react"));
    _actions = new IconButton(QStringLiteral("expand_more"), IconButton::Kind::standard, this);
    _actions->setObjectName(QStringLiteral("message-actions"));
    for (IconButton *b : {_react, _actions}) {
        b->setFixedSize(kButtonSize, kButtonSize);
        b->setIconSize(18);
    }
    connect(_react, &IconButton::clicked, this, &MessageBubble::openReactionPicker);
    connect(_actions, &IconButton::clicked, this, &MessageBubble::openActions);
}

void MessageBubble::_makeCheck()
{
    // The handler reads _message when the box is toggled, not when it is made, so a row bound to
    // another message reports the new one.
    _check = new Checkbox(QString(), this);
    _check->setObjectName(QStringLiteral("message-select"));
    _check->hide();
    connect(_check, &Checkbox::toggled, this, [this] { emit selectToggled(_message); });
}

// Made once and kept for later binds, which hide it for a message without an attachment. Its two
// requests are passed on as the bubble's own signals.
void MessageBubble::_makeTile()
{
    _tile = new AttachmentTile(this);
    _tile->setMinimumWidth(kTileMinWidth);
    _tile->hide();
    connect(_tile, &AttachmentTile::previewRequested, this, &MessageBubble::previewRequested);
    connect(_tile, &AttachmentTile::downloadRequested, this, &MessageBubble::downloadRequested);
}

QRect MessageBubble::bubbleGeometry() const
{
    return _geometry(width()).box;
}

void MessageBubble::bind(const ChatMessage &message, const BubbleState &state)
{
    bind(SharedRecord<ChatMessage>(message), state);
}

// Returns early when nothing that affects the row changed. Otherwise the order matters: the
// content is built first, then the children and chips that depend on it, then the measures are
// dropped and the parts placed, and only then may the selectable text be shown, since it reads the
// new geometry.
void MessageBubble::bind(const SharedRecord<ChatMessage> &record, const BubbleState &state)
{
    // The texts, the tooltips and the measures come from the message, the state, the
    // language and the fonts: with all of them as before, the row shows what it shows.
    const AppLocalizations &l10n = AppLocalizations::current();
    const QFont font = _textFont();
    // The language is compared by the address of its localizations object, which is enough to
    // notice that another one became current.
    if (record.isSharedWith(_message) && state == _state && &l10n == _boundLocalizations &&
        font == _boundFont) {
        return;
    }
    // Counts only the binds that got past the check above.
    ++_binds;
    _message = record;
    _state = state;
    _boundLocalizations = &l10n;
    _boundFont = font;
    const ChatMessage &message = *record;
    _content = MessageRules::bubbleContent(message, state.isStarred, state.note);
    const MessageRules::BubbleContent &c = _content;
    // The text is painted, so a screen reader reads it from the row's name.
    setAccessibleName(c.deleted          ? QStringLiteral("Deleted message")
                      : c.text.isEmpty() ? c.typeText
                                         : c.text);

    // The check box and the tile are made when a row first needs them: most rows never
    // show either, and a chat opens with a screenful of rows made at once.
    if (state.selectionMode && !_check) {
        _makeCheck();
    }
    if (c.attachment && !_tile) {
        _makeTile();
    }
    if (_check) {
        _check->setVisible(state.selectionMode);
        // Setting the check from the state is not a user's choice: without the blocker, toggled
        // would fire and selectToggled would be sent back for every bound row.
        const QSignalBlocker block(_check);
        _check->setChecked(state.isSelected);
    }
    if (_tile) {
        _tile->setVisible(c.attachment);
        if (c.attachment) {
            _tile->setMessage(message);
        }
    }
    // Tab goes through the row from left to right, from the check box on.
    QWidget *first = state.isMine ? static_cast<QWidget *>(_actions)
                                  : (_tile ? static_cast<QWidget *>(_tile) : _react);
    if (_check) {
        setTabOrder(_check, first);
    }
    if (state.isMine) {
        setTabOrder(_actions, _react);
        if (_tile) {
            setTabOrder(_react, _tile);
        }
    } else {
        if (_tile) {
            setTabOrder(_tile, _react);
        }
        setTabOrder(_react, _actions);
    }
    // The chips get only icon and text here; their widths are filled in by _natural(), which has
    // to run before they are painted.
    _marks.clear();
    if (c.starred) {
        _marks.append({QStringLiteral("star"), QStringLiteral("Starred")});
    }
    if (!c.note.isEmpty()) {
        _marks.append({QStringLiteral("sticky_note_2"), c.note});
    }
    _reactions.clear();
    for (const QString &text : c.reactions) {
        _reactions.append({QString(), text});
    }
    // The widget still holds the previous message's text, and while it is visible paintEvent()
    // leaves the new text out.
    if (_selectable) {
        _selectable->hide();
    }
    _react->setToolTip(l10n.react());
    _actions->setToolTip(l10n.messageActions());
    _invalidate();
    // A row rebound under a resting pointer gets no new enter event, so the selectable text is
    // brought back here.
    if (underMouse()) {
        _showSelectableText();
    }
    updateGeometry();
}

// Keeps a single layout and replaces it when it does not serve the asked width, or when the font
// or the text differ. A call with another width can therefore replace the layout a previously
// returned reference points to, so use the reference before asking again.
const WrappedLayout &MessageBubble::_textLayout(int width) const
{
    const QFont font = _textFont();
    if (!_laidOut || !_laidOut->servesWidth(width) || _laidOut->font() != font ||
        _laidOut->text() != _content.text) {
        _laidOut = WrappedLayout::of(_content.text, font, width);
    }
    return *_laidOut;
}

void MessageBubble::_invalidate()
{
    // All three caches are dropped before the children are placed, because placing them measures
    // again. A width of -1 matches no real row, so the next _geometry() call computes afresh.
    _laidOut.reset();
    _naturalCache.valid = false;
    _geometryCache.width = -1;
    _placeChildren();
    update();
}

void MessageBubble::themeChanged()
{
    // The painted parts look up their colours at each paint; this child keeps the colour it was
    // given and has to be told.
    if (_selectable) {
        _selectable->setColor(_textColor());
    }
}

bool MessageBubble::event(QEvent *event)
{
    // A new text scale changes every measure.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _laidOut.reset();
        _naturalCache.valid = false;
        _geometryCache.width = -1;
    }
    return ThemedWidget::event(event);
}

QColor MessageBubble::_textColor() const
{
    return theme().data().app.bubbleText;
}

QFont MessageBubble::_textFont() const
{
    return theme().font(TextRole::bodyMedium);
}

QFont MessageBubble::_italicFont() const
{
    QFont f = _textFont();
    f.setItalic(true);
    return f;
}

QFont MessageBubble::_editedFont() const
{
    QFont f = theme().font(11);
    f.setItalic(true);
    return f;
}

QFont MessageBubble::_chipFont(ChipStyle style) const
{
    return theme().font(style == ChipStyle::reaction ? 12 : 11, QFont::Bold);
}

// Stores each chip's width and returns the row's. A chip is 8 px of padding on both sides, 15 for
// an icon if it has one, and its text. Two reactions with texts of 20 and 30 become 36 and 46, and
// the row 36 + 4 + 46 = 86: the gap counted after the last chip is taken off at the end.
int MessageBubble::_measureChips(QList<Chip> &chips, ChipStyle style) const
{
    if (chips.isEmpty()) {
        return 0;
    }
    const QFontMetrics fm(_chipFont(style));
    const int gap = style == ChipStyle::reaction ? 4 : 5;
    int w = 0;
    for (Chip &chip : chips) {
        chip.width = 16 + (chip.icon.isEmpty() ? 0 : 15) + fm.horizontalAdvance(chip.text);
        w += chip.width + gap;
    }
    return w - gap;
}

// Holds the measures that are the same at every row width, so that resizing does not repeat them.
// It is const but fills caches, including the widths inside the mark and reaction chips.
const MessageBubble::Natural &MessageBubble::_natural() const
{
    Natural &n = _naturalCache;
    if (n.valid) {
        return n;
    }
    const MessageRules::BubbleContent &c = _content;
    // The box is as wide as its widest part asks, within its limit; a text asks for its
    // width on one line, so that a short text gets a box of its size.
    int widest = 0;
    if (c.hasQuote) {
        widest = std::max(widest, kQuoteWidth);
    }
    n.deletedHeight = 0;
    if (c.deleted) {
        const QSize s = lineSize(QFontMetrics(_italicFont()), QStringLiteral("Deleted message"));
        n.deletedHeight = std::max(kDeletedIcon, s.height());
        widest = std::max(widest, kDeletedIcon + kGap + s.width());
    } else if (!c.text.isEmpty()) {
        // Laid out once at the widest the box allows: a text that needs that width takes
        // it, a shorter one its own.
        const int limit = kMaxBubbleWidth - 2 * kPad;
        const WrappedLayout &text = _textLayout(limit);
        // A text that wraps at the limit takes the full limit. One that does not asks for its own
        // width plus 2 px: 100 wide gives 102, and a box of 122 with the padding if no other part
        // is wider.
        const int textWidth = text.wraps() ? limit : text.naturalWidth() + 2;
        widest = std::max(widest, std::min(textWidth, limit));
    }
    if (c.attachment) {
        widest = std::max(widest, kTileWidth);
    }
    n.typeWidth = n.typeHeight = 0;
    if (!c.typeText.isEmpty()) {
        const QSize s = lineSize(QFontMetrics(_textFont()), c.typeText);
        n.typeWidth = s.width();
        n.typeHeight = s.height();
        widest = std::max(widest, n.typeWidth);
    }
    n.editedHeight = 0;
    if (c.edited) {
        const QSize s = lineSize(QFontMetrics(_editedFont()), QStringLiteral("Edited"));
        n.editedHeight = s.height();
        widest = std::max(widest, s.width());
    }
    n.marksWidth = _measureChips(_marks, ChipStyle::meta);
    widest = std::max(widest, n.marksWidth);
    // Not counted into the box: the reactions stand below it and may be wider than the box itself.
    n.reactionsWidth = _measureChips(_reactions, ChipStyle::reaction);
    n.boxWidth = std::min(kMaxBubbleWidth, widest + 2 * kPad);
    n.valid = true;
    return n;
}

// Computes the place of every part for one row width and remembers the last result only. The
// returned reference is to that cache, so a call with another width changes what it shows.
const MessageBubble::Geometry &MessageBubble::_geometry(int width) const
{
    Geometry &g = _geometryCache;
    if (g.width == width) {
        return g;
    }
    const Natural &n = _natural();
    const MessageRules::BubbleContent &c = _content;
    const bool mine = _state.isMine;
    // Starting from empty rectangles matters: a part that the message lacks keeps a null one, and
    // paintEvent() takes that as the sign not to draw it.
    g = Geometry();
    g.width = width;

    const int start = _state.selectionMode ? kSelectionColumn + 1 : 0;
    const int buttonsWidth = 2 * kButtonSize;
    // What is left for the box after the selection column, the two buttons and the 1 px between
    // them and the column. In a narrow row the box shrinks below its natural width, down to 0.
    const int room = std::max(0, width - start - buttonsWidth - 1);
    const int boxWidth = std::min(n.boxWidth, room);
    const int inner = std::max(0, boxWidth - 2 * kPad);

    // The box's parts, top to bottom.
    int y = kPad;
    int parts = 0;
    // Stacks a part under the previous one, in coordinates relative to the box. The gap is added
    // before each part but the first, so none trails at the end: a quote of 46 lands at y 10, a
    // text of 20 after it at 62, and the box is 82 + 10 = 92 high.
    auto place = [&](int height) {
        if (parts++ > 0) {
            y += kGap;
        }
        const QRect r(kPad, y, inner, height);
        y += height;
        return r;
    };
    if (c.hasQuote) {
        g.quote = place(kQuoteHeight);
    }
    if (c.deleted) {
        const QRect row = place(n.deletedHeight);
        g.deletedIcon = QRect(row.x(), row.y(), kDeletedIcon, kDeletedIcon);
        g.deletedText = row.adjusted(kDeletedIcon + kGap, 0, 0, 0);
    } else if (!c.text.isEmpty()) {
        g.text = place(_textLayout(inner).height());
    }
    if (c.attachment) {
        if (!c.text.isEmpty()) {
            // The empty spacer is a part of its own and brings its own gap, so text and tile end
            // up 6 + 2 + 6 = 14 px apart.
            place(kTileGap);
        }
        g.tile = place(AttachmentTile::kHeight);
    }
    if (!c.typeText.isEmpty()) {
        g.type = place(n.typeHeight);
    }
    if (c.edited) {
        g.edited = place(n.editedHeight);
    }
    if (!_marks.isEmpty()) {
        g.marks = place(kMetaChipHeight);
    }
    const int boxHeight = y + kPad;

    // The column: the box, and the reaction chips under it on the same side.
    const int columnWidth = _reactions.isEmpty() ? boxWidth : std::max(boxWidth, n.reactionsWidth);
    int columnHeight = boxHeight;
    // An own message is pushed to the right edge, another's starts at the left one. In a row of
    // 600, an own box of 200 with reactions of 240 has its column at 360, the box at 400 and the
    // reactions at 360, both ending at the right edge.
    const int columnX = mine ? width - columnWidth : start;
    const int top = kRowMargin;
    g.box = QRect(mine ? columnX + columnWidth - boxWidth : columnX, top, boxWidth, boxHeight);
    // The parts were stacked before the box had a position, and move with it now. The reactions,
    // buttons and check box are placed in row coordinates and are not in this list.
    for (QRect *r : {&g.quote, &g.deletedIcon, &g.deletedText, &g.text, &g.tile, &g.type, &g.edited,
                     &g.marks}) {
        if (!r->isNull()) {
            r->translate(g.box.topLeft());
        }
    }
    if (!_reactions.isEmpty()) {
        const int w = n.reactionsWidth;
        g.reactions = QRect(mine ? columnX + columnWidth - w : columnX,
                            top + boxHeight + kColumnGap, w, kReactionChipHeight);
        columnHeight += kColumnGap + kReactionChipHeight;
    }

    // The buttons beside the column: actions, react before an own message; react, actions
    // after another's.
    const int buttonsX = mine ? columnX - 1 - buttonsWidth : columnX + columnWidth + 1;
    const QRect first(buttonsX, top + kButtonsTop, kButtonSize, kButtonSize);
    const QRect second = first.translated(kButtonSize, 0);
    g.actions = mine ? first : second;
    g.react = mine ? second : first;

    // A short message can be lower than the buttons beside it, or than the check box; the row is
    // made high enough for the tallest, or these would be cut off.
    int contentHeight = std::max(columnHeight, kButtonsTop + kButtonSize);
    if (_state.selectionMode) {
        g.check = QRect(0, top, kSelectionColumn, kSelectionCheckHeight);
        contentHeight = std::max(contentHeight, kSelectionCheckHeight);
    }
    g.height = contentHeight + 2 * kRowMargin;
    return g;
}

// Adds the same selection column, buttons and 1 px that _geometry() takes off, so a row given this
// width shows its box at its natural width.
QSize MessageBubble::sizeHint() const
{
    const Natural &n = _natural();
    const int w = (_state.selectionMode ? kSelectionColumn + 1 : 0) + 2 * kButtonSize + 1 +
                  std::max(n.boxWidth, n.reactionsWidth);
    return {w, heightForWidth(w)};
}

int MessageBubble::heightForWidth(int width) const
{
    // Measuring at another width does not move what is shown at the current one.
    if (width == _geometryCache.width) {
        return _geometryCache.height;
    }
    // A copy, not a reference: _geometry() overwrites the cache with the trial width, and the copy
    // is put back afterwards so that the cache still describes the row on screen.
    const Geometry shown = _geometryCache;
    const int h = _geometry(width).height;
    _geometryCache = shown;
    return h;
}

void MessageBubble::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _placeChildren();
}

// Moves the child widgets to their rectangles. The check box and the tile are also tested against
// the current state and content, because they can exist from an earlier bind while this message
// has no use for them.
void MessageBubble::_placeChildren()
{
    // A row not yet placed by its list has a widget's first size, not its width: measuring
    // there lays a long text out on a column of a few letters.
    if (!testAttribute(Qt::WA_Resized)) {
        return;
    }
    const Geometry &g = _geometry(width());
    _react->setGeometry(g.react);
    _actions->setGeometry(g.actions);
    if (_check && _state.selectionMode) {
        _check->setGeometry(g.check);
    }
    if (_tile && _content.attachment) {
        _tile->setGeometry(g.tile);
    }
    if (_selectable && _selectable->isVisible()) {
        _selectable->setGeometry(g.text);
    }
}

void MessageBubble::enterEvent(QEnterEvent *event)
{
    ThemedWidget::enterEvent(event);
    _showSelectableText();
}

// Lays a real text widget exactly over the painted text, so that it can be selected without making
// such a widget for every row in advance. It is made on first use and then reused. A deleted
// message or one without text has nothing to show.
void MessageBubble::_showSelectableText()
{
    if (_content.deleted || _content.text.isEmpty()) {
        return;
    }
    if (!_selectable) {
        _selectable = new WrappedText(QString(), TextRole::bodyMedium, this);
        _selectable->setObjectName(QStringLiteral("message-text"));
    }
    _selectable->setColor(_textColor());
    if (_selectable->text() != _content.text) {
        _selectable->setText(_content.text);
    }
    const QRect textRect = _geometry(width()).text;
    // The lines the bubble measured and painted, not a layout of its own.
    _textLayout(textRect.width());
    _selectable->adoptLayout(_laidOut);
    _selectable->setGeometry(textRect);
    _selectable->show();
    // paintEvent() skips the text once the widget is visible; repainting this area removes the
    // painted copy under it.
    update(_geometry(width()).text);
}

// Draws the parts whose rectangles are not null; the buttons, check box and attachment tile are
// child widgets and draw themselves. The measures are fetched first because the chips need the
// widths they store.
void MessageBubble::paintEvent(QPaintEvent *event)
{
    const Natural &n = _natural();
    const Geometry &g = _geometry(width());
    const MessageRules::BubbleContent &c = _content;
    const QColor text = _textColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The box.
    p.setPen(_state.isSelected ? QPen(theme().data().app.brand, 1.2) : Qt::NoPen);
    p.setBrush(bubbleFill(_state.isSelected, _state.isMine));
    // Half of the 1.2 px outline falls outside the path, so insetting by 0.6 keeps it within the
    // box.
    p.drawRoundedRect(QRectF(g.box).adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);

    if (!g.quote.isNull()) {
        _paintQuote(p, g.quote);
    }
    if (!g.deletedIcon.isNull()) {
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing);
        _texts.drawIcon(p, QRectF(g.deletedIcon), QStringLiteral("block"),
                        theme().color(ColorRole::onSurface));
        p.restore();
        p.setFont(_italicFont());
        p.setPen(withOpacity(text, 0.72));
        _texts.draw(p, g.deletedText, Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Deleted message"));
    }
    // Only one of the two texts may show: both at once would draw the letters on top of each
    // other.
    if (!g.text.isNull() && !(_selectable && _selectable->isVisible())) {
        p.setFont(_textFont());
        p.setPen(text);
        // Only the lines in the painted part: a long message is drawn a screenful at a time.
        const QRect painted = event->rect().intersected(g.text);
        if (!painted.isEmpty()) {
            // The layout's own origin is the text's top left corner, so the painted part is moved
            // into its coordinates: with the text at y 62, a strip starting at 500 becomes one
            // starting at 438.
            _textLayout(g.text.width())
                .draw(p, g.text.topLeft(), QRectF(painted.translated(-g.text.topLeft())));
        }
    }
    if (!g.type.isNull()) {
        p.setFont(_textFont());
        p.setPen(text);
        // Cut with an ellipsis when the box is too narrow for it, as a label would be.
        const QString shown = _texts.elidedWhenWider(p.font(), c.typeText, g.type.width());
        _texts.draw(p, g.type, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    if (!g.edited.isNull()) {
        p.setFont(_editedFont());
        p.setPen(withOpacity(text, 0.65));
        _texts.draw(p, g.edited, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Edited"));
    }
    if (!g.marks.isNull()) {
        // The marks line up with the left edge inside the box. The reactions below are asked to
        // align right for an own message, matching the side its column stands on.
        _paintChips(p, g.marks, _marks, ChipStyle::meta, n.marksWidth, false);
    }
    if (!g.reactions.isNull()) {
        _paintChips(p, g.reactions, _reactions, ChipStyle::reaction, n.reactionsWidth,
                    _state.isMine);
    }
}

// Draws in coordinates of the quote itself. The accent bar fills x 7 to 10, and the texts start 7
// px after it, at 17, leaving 8 free on the right: a quote 200 wide gives them 175. The two lines
// of 17 stack from y 6 to 40 within the height of 46, and each is cut with an ellipsis.
void MessageBubble::_paintQuote(QPainter &p, const QRect &r)
{
    p.save();
    p.translate(r.topLeft());
    const int width = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme().color(ColorRole::surfaceContainerHighest), 0.75));
    p.drawRoundedRect(QRectF(0, 0, width, r.height()), 6, 6);
    p.setBrush(theme().data().app.brand);
    p.drawRoundedRect(QRectF(7, 7, 3, 32), 1.5, 1.5);
    const qreal left = 7 + 3 + 7;
    const QRectF nameRect(left, 6, width - left - 8, 17);
    const QRectF previewRect(left, 23, width - left - 8, 17);
    p.setFont(theme().font(11, QFont::Black));
    p.setPen(theme().color(ColorRole::primary));
    _texts.draw(p, nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                _texts.elided(p.font(), _content.quoteSender, int(nameRect.width())));
    p.setFont(theme().font(12));
    p.setPen(_textColor());
    _texts.draw(p, previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                _texts.elided(p.font(), _content.quotePreview, int(previewRect.width())));
    p.restore();
}

// Relies on the widths stored by _measureChips(). The gap, the 8 px of padding and the 15 for an
// icon are repeated here and must stay equal to the ones there, or chips overlap or cut their
// text.
void MessageBubble::_paintChips(QPainter &p, const QRect &r, const QList<Chip> &chips,
                                ChipStyle style, int rowWidth, bool alignRight)
{
    p.save();
    p.translate(r.topLeft());
    p.setFont(_chipFont(style));
    const int height = style == ChipStyle::reaction ? kReactionChipHeight : kMetaChipHeight;
    const int gap = style == ChipStyle::reaction ? 4 : 5;
    int x = alignRight ? r.width() - rowWidth : 0;
    for (const Chip &chip : chips) {
        const int w = chip.width;
        // The half pixel offset centres a 1 px outline on whole pixels, and the reduced size keeps
        // it inside the chip's width.
        const QRectF box(x + 0.5, 0.5, w - 1, height - 1);
        if (style == ChipStyle::reaction) {
            p.setPen(QPen(theme().color(ColorRole::divider), 1));
            p.setBrush(theme().data().app.bubbleReactionChip);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(theme().data().app.bubbleMetaChip);
        }
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        qreal tx = x + 8;
        if (!chip.icon.isEmpty()) {
            _texts.drawIcon(p, QRectF(tx, (height - 12) / 2.0, 12, 12), chip.icon,
                            theme().color(ColorRole::primary));
            tx += 15;
        }
        p.setPen(theme().data().app.bubbleText);
        _texts.draw(p, QRectF(tx, 0, x + w - tx - 8, height), Qt::AlignVCenter | Qt::AlignLeft,
                    chip.text);
        x += w + gap;
    }
    p.restore();
}

void MessageBubble::openActions()
{
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("message-actions-menu"));
    // The edit window closes while the bubble stays bound: it is read when the menu opens.
    const bool canEdit = _state.isMine && (_editCheck ? _editCheck(_message) : _state.canEdit);
    menu->setItems(MessageRules::bubbleMenuItems(_state.isMine, canEdit, _state.isStarred,
                                                 _state.isSelected, _state.canReport));
    menu->setMinimumMenuWidth(245);
    // Copied because the row may be bound to another message while the menu is open; the choice
    // has to apply to the message the menu was opened for.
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
    // The bottom left corner of the button in window coordinates, so the picker opens right below
    // it.
    const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
    OverlayEntry *entry = OverlayHost::of(this)->showPopup(picker, at);
    const ChatMessage message = _message;
    QPointer<MessageBubble> self(this);
    // An invalid or empty answer means that the picker was closed without a choice, and nothing is
    // sent. As with the menu, the reaction goes to the message copied when the picker opened.
    connect(entry, &OverlayEntry::closed, this, [self, message](const QVariant &answer) {
        if (self && answer.isValid() && !answer.toString().isEmpty()) {
            emit self->reactionChosen(message, answer.toString());
        }
    });
}

namespace {

// One emoji to press in the picker. The emoji doubles as its accessible name, since the button has
// no other text, and the state layer is painted first so that it stays behind the emoji.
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
        p.setFont(theme().font(22));
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    }

private:
    QString _emoji;
};

} // namespace

// Offers the choices as a row of buttons. The picker does not know the message: a press goes to
// _choose(), which closes the overlay entry with the emoji as its answer, and the bubble that
// opened it reads that answer.
ReactionPicker::ReactionPicker(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("reaction-picker"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(6);
    for (const QString &reaction : MessageRules::reactionChoices()) {
        auto *button = new EmojiButton(reaction);
        button->setObjectName(QStringLiteral("reaction-choice"));
        button->setAccessibleName(reaction);
        // The reaction is captured by value, because the loop's reference is gone by the time the
        // button is pressed.
        connect(button, &Control::clicked, this, [this, reaction] { _choose(reaction); });
        line->addWidget(button);
    }
    auto *more = new IconButton(QStringLiteral("add"));
    more->setObjectName(QStringLiteral("reaction-more"));
    more->setToolTip(AppLocalizations::current().react());
    connect(more, &IconButton::clicked, this, [this] { _choose(QString()); });
    line->addWidget(more);
}

QSize ReactionPicker::sizeHint() const
{
    // The width follows from the number of buttons, while the height is fixed.
    return {layout()->sizeHint().width(), kHeight};
}

// An empty reaction closes the entry with an invalid answer, which openReactionPicker() ignores.
// Outside an overlay there is no entry to close and nothing happens.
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

#include "moc_message_bubble.cpp"
