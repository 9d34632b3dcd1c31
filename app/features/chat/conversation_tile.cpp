/*
 * Draws one conversation row and keeps the drawing in a pixmap. bind() stores the content, hands
 * the flags and handlers to the child menu, and asks for a repaint when the chat, its content or
 * the selection changed. paintEvent() compares a key of content, selection, size and look with the
 * one last drawn, lets _render() redraw the pixmap when they differ, then blits it and adds the
 * state layer and focus ring on top. resizeEvent() places the menu, whose left edge _render()
 * reads as the limit of the texts, so the menu has to be in place before the row is drawn.
 */
#include "features/chat/conversation_tile.h"

#include "l10n/app_localizations.h"
#include "ui/icon.h"
#include "ui/paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>

namespace {

constexpr int kIconPx = 14;
constexpr int kLineGap = 2;
constexpr int kAvatarGap = 12;

QFont titleFont()
{
    return Theme::instance().font(14.5, QFont::ExtraBold);
}
QFont contextFont()
{
    return Theme::instance().font(12, QFont::Bold);
}
QFont previewFont(int weight = QFont::Normal)
{
    return Theme::instance().font(12, weight);
}
QFont timeFont()
{
    return Theme::instance().font(11);
}
QFont badgeFont()
{
    return Theme::instance().font(11, QFont::ExtraBold);
}

} // namespace

ConversationTile::ConversationTile(QWidget *parent)
    : Control(parent), _menu(new ChatActionsMenu(QStringLiteral("keyboard_arrow_down"), {}, this))
{
    setObjectName(QStringLiteral("conversation-tile"));
    _menu->setObjectName(QStringLiteral("conversation-tile-menu"));
    setCursor(Qt::PointingHandCursor);
}

// Called again whenever the tile is reused for another row or its row changes. The handlers and
// the tap are replaced on every call, even when nothing visible changed, because they may act for
// another state of the same chat.
void ConversationTile::bind(qint64 chatId, const ChatList::TileContent &content, bool selected,
                            bool isPinned, bool isMuted, bool isArchived,
                            ChatActionHandlers handlers, std::function<void()> onTap)
{
    // Compared before the members below are overwritten; afterwards it would always come out true.
    // The three flags are left out because they go to the menu: the row draws its pin and bell
    // from the content.
    const bool same = chatId == _chatId && content == _content && selected == _selected;
    _chatId = chatId;
    _content = content;
    _selected = selected;
    _onTap = std::move(onTap);
    _menu->setFlags(isPinned, isMuted, isArchived);
    _menu->setHandlers(std::move(handlers));
    // What the row draws, in the order it draws it: the title alone would make two chats
    // with one person (about two posts) sound the same.
    QStringList parts{content.title, content.context, content.previewPrefix + content.previewText,
                      content.time};
    // A bare number would say nothing when read aloud, so a badge of "3" is announced as the
    // localized word for unread, a colon and the 3.
    if (!content.badge.isEmpty()) {
        parts << AppLocalizations::current().unread() + QStringLiteral(": ") + content.badge;
    }
    // A null and an empty QString compare equal, so this drops both kinds and the joined name has
    // no ", , " where a part is missing.
    parts.removeAll(QString());
    setAccessibleName(parts.join(QStringLiteral(", ")));
    if (!same) {
        update();
    }
}

void ConversationTile::activate()
{
    if (_onTap) {
        // Copied: the tap may rebuild the list and rebind this tile.
        const std::function<void()> tap = _onTap;
        tap();
    }
}

// The taller of the avatar and the three text lines decides the height, plus padding. With lines
// of 40 in total the avatar's 46 wins and the row asks for 66; with lines of 60 it asks for 80.
// The line sum must match the block height in _render(), or the texts would no longer fit the row.
QSize ConversationTile::sizeHint() const
{
    const int lines = QFontMetrics(titleFont()).height() + kLineGap +
                      QFontMetrics(contextFont()).height() + kLineGap +
                      QFontMetrics(previewFont()).height();
    return {320, 2 * kPadV + std::max(2 * kAvatarRadius, lines)};
}

void ConversationTile::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    // The menu keeps its own hinted size, centred vertically, with its right edge 5 px (half of
    // kPadH) inside the tile.
    const QSize s = _menu->sizeHint();
    _menu->setGeometry(width() - s.width() - kPadH / 2, (height() - s.height()) / 2, s.width(),
                       s.height());
}

void ConversationTile::paintEvent(QPaintEvent *)
{
    // The row as last drawn is kept while nothing it shows changed, so that scrolling and
    // repaints of the list blit it instead of laying its texts out again.
    const ColorScheme &c = colors();
    const qreal dpr = devicePixelRatioF();
    // Whatever _render() starts to depend on has to be reflected here, or the row keeps showing
    // its old picture. The state layer and the focus ring are left out on purpose of the key: they
    // are painted over the pixmap, so hovering does not redraw the texts.
    CacheKey key{_content,
                 _selected,
                 size(),
                 theme().isDark(),
                 Theme::instance().textScale(),
                 dpr,
                 c.surface.rgba(),
                 c.onSurface.rgba(),
                 c.error.rgba()};
    if (_cache.isNull() || !(key == _cacheKey)) {
        // The same buffer is drawn over while the size stays: a fresh one per change costs
        // an allocation and its page faults.
        if (_cache.size() != size() * dpr) {
            _cache = QPixmap(size() * dpr);
        }
        // With the ratio set on the pixmap, _render() can draw in the widget's logical
        // coordinates.
        _cache.setDevicePixelRatio(dpr);
        // The buffer may still hold the previous picture, and the corners outside the rounded
        // background are not painted by _render(), so it is cleared first.
        _cache.fill(Qt::transparent);
        QPainter painter(&_cache);
        _render(painter);
        // Stored only once the pixmap matches it; the local key is not read again after the move.
        _cacheKey = std::move(key);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _cache);
    if (stateOpacity() > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.fillPath(shape, withOpacity(c.onSurface, stateOpacity() * 0.6));
    }
    if (hasVisibleFocus()) {
        // The ring is inset by 3 and its radius reduced by the same 3, so its corners run parallel
        // to the tile's.
        Paint::focusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), kRadius - 3);
    }
}

// Paints the whole row except the menu, which is a child widget, and the overlays of paintEvent().
// The text lines share one left edge and one right limit, and are cut with an ellipsis where they
// do not fit.
void ConversationTile::_render(QPainter &p)
{
    const ColorScheme &c = colors();
    p.setRenderHint(QPainter::Antialiasing);

    // Background.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    const QColor background = _selected ? theme().data().app.tileSelected : c.surface;
    p.fillPath(shape, background);

    // Avatar with the initials.
    const int d = 2 * kAvatarRadius;
    const QRectF avatar(kPadH, (height() - d) / 2.0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(_selected ? theme().data().app.brand : theme().data().app.avatar);
    p.drawEllipse(avatar);
    p.setPen(_selected ? theme().data().app.onBrand : theme().data().app.brandDeep);
    p.setFont(Theme::instance().font(16, QFont::Bold));
    p.drawText(avatar, Qt::AlignCenter, _content.initials);

    // The text column.
    const int left = kPadH + d + kAvatarGap;
    const int right = _menu->geometry().left() - 4;
    // A tile narrower than its avatar and menu would give a negative width; it becomes 0 and the
    // texts are cut away.
    const int textWidth = std::max(0, right - left);
    const QFontMetrics fmTitle(titleFont());
    const QFontMetrics fmContext(contextFont());
    const QFontMetrics fmPreview(previewFont());
    const int block =
        fmTitle.height() + kLineGap + fmContext.height() + kLineGap + fmPreview.height();
    int y = (height() - block) / 2;
    const QColor mark = theme().data().app.brandGrey;

    // First line: title, pin, muted bell, time.
    {
        // This line is filled from the right: x moves left past the time, the bell and the pin,
        // and the title gets what remains. With left 68, right 280 and a time 30 wide, x goes to
        // 244, to 226 after the bell and to 208 after the pin, which leaves the title 140. Absent
        // marks take no space.
        int x = right;
        const QFontMetrics fmTime(timeFont());
        const int lineH = fmTitle.height();
        if (!_content.time.isEmpty()) {
            const int w = fmTime.horizontalAdvance(_content.time);
            x -= w;
            p.setFont(timeFont());
            p.setPen(mark);
            p.drawText(QRect(x, y, w, lineH), Qt::AlignVCenter | Qt::AlignLeft, _content.time);
            x -= 6;
        }
        const auto icon = [&](const QString &name) {
            x -= kIconPx;
            Icon::paint(p, QRectF(x, y + (lineH - kIconPx) / 2.0, kIconPx, kIconPx), name, mark);
            x -= 4;
        };
        if (_content.muted) {
            icon(QStringLiteral("notifications_off"));
        }
        if (_content.pinned) {
            icon(QStringLiteral("push_pin"));
        }
        const int titleWidth = std::max(0, x - left);
        p.setFont(titleFont());
        p.setPen(c.onSurface);
        p.drawText(QRect(left, y, titleWidth, lineH), Qt::AlignVCenter | Qt::AlignLeft,
                   fmTitle.elidedText(_content.title, Qt::ElideRight, titleWidth));
        y += lineH + kLineGap;
    }

    // Second line: what the chat is about.
    p.setFont(contextFont());
    p.setPen(theme().data().app.tileTitle);
    p.drawText(QRect(left, y, textWidth, fmContext.height()), Qt::AlignVCenter | Qt::AlignLeft,
               fmContext.elidedText(_content.context, Qt::ElideRight, textWidth));
    // The line's height is added even when the context is empty, so the preview stays at the same
    // place in every row.
    y += fmContext.height() + kLineGap;

    // Third line: the preview and the unread badge.
    {
        const int lineH = fmPreview.height();
        int end = right;
        if (!_content.badge.isEmpty()) {
            const QFontMetrics fmBadge(badgeFont());
            const int h = std::max(18, fmBadge.height() + 2);
            // The width is never less than the height, so a short badge is a circle and a longer
            // one a pill: at a height of 18, a text 5 wide gives 18 and one 26 wide gives 38.
            const int w = std::max(h, fmBadge.horizontalAdvance(_content.badge) + 12);
            // The pill can be taller than the text line; centring then lets it stick out equally
            // above and below, by 1.5 px for a pill of 18 on a line of 15.
            const QRectF pill(right - w, y + (lineH - h) / 2.0, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(theme().data().app.brand);
            p.drawRoundedRect(pill, h / 2.0, h / 2.0);
            p.setFont(badgeFont());
            p.setPen(theme().data().app.onBrand);
            p.drawText(pill, Qt::AlignCenter, _content.badge);
            // The preview stops 8 px before the badge; without a badge it runs to the right limit.
            end = int(pill.left()) - 8;
        }
        int x = left;
        const QColor previewColor = theme().data().app.tilePreview;
        using Preview = ChatList::TileContent::Preview;
        // While typing, the preview text takes the whole line and the prefix is not drawn.
        if (_content.previewKind == Preview::typing) {
            const QFontMetrics fm(previewFont(QFont::ExtraBold));
            p.setFont(previewFont(QFont::ExtraBold));
            // The brand green is unreadable on the dark tile; the dark theme's green instead.
            p.setPen(theme().data().app.tileAccent);
            p.drawText(QRect(x, y, std::max(0, end - x), lineH), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(_content.previewText, Qt::ElideRight, std::max(0, end - x)));
        } else {
            if (!_content.previewPrefix.isEmpty()) {
                const QFontMetrics fm(previewFont(QFont::ExtraBold));
                // The prefix is measured in its own bold font and takes its width first; the text
                // follows directly in the rest. No gap is added, so a space between the two has to
                // be part of the strings.
                const QString prefix =
                    fm.elidedText(_content.previewPrefix, Qt::ElideRight, std::max(0, end - x));
                const int w = fm.horizontalAdvance(prefix);
                p.setFont(previewFont(QFont::ExtraBold));
                p.setPen(c.error);
                p.drawText(QRect(x, y, w, lineH), Qt::AlignVCenter | Qt::AlignLeft, prefix);
                x += w;
            }
            p.setFont(previewFont());
            p.setPen(previewColor);
            p.drawText(
                QRect(x, y, std::max(0, end - x), lineH), Qt::AlignVCenter | Qt::AlignLeft,
                fmPreview.elidedText(_content.previewText, Qt::ElideRight, std::max(0, end - x)));
        }
    }
}

#include "moc_conversation_tile.cpp"
