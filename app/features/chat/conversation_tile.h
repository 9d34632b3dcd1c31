#pragma once

// One row of the conversation list, painted as one widget: the other participant's
// initials, the title with pin and mute marks and the time, the context line, the preview
// (typing, draft or last message) with the unread badge, and the chat actions menu at the
// end. A tap anywhere but the menu opens the conversation.

#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_list_rules.h"
#include "ui/control.h"

#include <QPixmap>
#include <functional>

class QPainter;

class ConversationTile : public Control
{
    Q_OBJECT
    // A row of the list to a screen reader, selected while its conversation is open.
    Q_PROPERTY(bool selected READ isSelected)
public:
    static constexpr int kAvatarRadius = 23;
    static constexpr int kRadius = 10;
    static constexpr int kPadH = 10;
    static constexpr int kPadV = 10;

    explicit ConversationTile(QWidget *parent = nullptr);

    // Everything the row shows; a recycled tile is bound again with all of it.
    void bind(qint64 chatId, const ChatList::TileContent &content, bool selected, bool isPinned,
              bool isMuted, bool isArchived, ChatActionHandlers handlers,
              std::function<void()> onTap);

    qint64 chatId() const { return _chatId; }
    const ChatList::TileContent &content() const { return _content; }
    bool isSelected() const { return _selected; }
    ChatActionsMenu *actionsMenu() const { return _menu; }

    QSize sizeHint() const override;

protected:
    void activate() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct CacheKey
    {
        ChatList::TileContent content;
        bool selected = false;
        QSize size;
        bool dark = false;
        double textScale = 1;
        qreal dpr = 1;
        QRgb surface = 0;
        QRgb onSurface = 0;
        QRgb error = 0;

        bool operator==(const CacheKey &) const = default;
    };
    void _render(QPainter &painter);

    QPixmap _cache;
    CacheKey _cacheKey;
    qint64 _chatId = 0;
    ChatList::TileContent _content;
    bool _selected = false;
    std::function<void()> _onTap;
    ChatActionsMenu *_menu;
};
