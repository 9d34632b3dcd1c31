#pragma once

// The scrolling list of an open conversation on the chat wallpaper. Rows are bubbles,
// created only for the rows in view; the newest message is at the bottom, the list opens
// there and stays there while new messages arrive, and older messages loaded above keep
// the reading position. A search keeps only the matching messages (with a note when none
// matches). The doodles are drawn once per colour and theme into a tile holding one cell
// of them, which paints copy, and stay fixed while the list scrolls.

#include "core/models/chat_models.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_list_state.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class TextLabel;

// The wallpaper doodles over an area: a circle, a rounded box, a stroke and a dot per cell.
namespace ChatWallpaper {
// The cell centres for an area of width w and height h.
QList<QPointF> doodleCentres(int width, int height);
void paintDoodles(QPainter &painter, const QSize &size, bool dark);
// The doodles of the cells at these centres.
void paintDoodles(QPainter &painter, const QList<QPointF> &centres, bool dark);
} // namespace ChatWallpaper

class MessageList : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kPadding = 14;

    explicit MessageList(QWidget *parent = nullptr);
    ~MessageList() override;

    // Whether a message may still be edited (the screen's clock decides).
    void setCanEdit(std::function<bool(const ChatMessage &)> canEdit);
    void setRoom(const ChatRoom &room);
    void setListState(const MessageListState &state);
    void setWallpaper(const QColor &color, bool doodles);

    const ChatRoom &room() const { return _room; }
    const MessageListState &listState() const { return _state; }
    // The shown messages' indexes into the chat's messages, oldest (top) first.
    const QVector<int> &shownRows() const { return _rows; }
    const ChatMessage &messageAt(int row) const;
    VirtualList *list() const { return _list; }
    // The bubble of a shown message in view, or null.
    MessageBubble *bubbleFor(qint64 messageId) const;
    bool showsNoMatch() const;
    // How often this list drew the doodles (a tile of them, shared with the other lists).
    int doodlePaints() const { return _doodlePaints; }

signals:
    void actionChosen(const QString &action, const ChatMessage &message);
    void reactionChosen(const ChatMessage &message, const QString &reaction);
    void selectToggled(const ChatMessage &message);
    void previewRequested(const ChatMessage &message);
    void downloadRequested(const ChatMessage &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The texts a search looks in, case-folded once per message text: a key typed into the
    // search runs through every message of a long chat.
    struct SearchKey
    {
        QString body, name, sender;                   // the message's texts the key was made of
        QString foldedBody, foldedName, foldedSender; // and the same, case-folded
    };

    // With `narrow`, a query that only grew filters the rows shown rather than every message.
    void _rebuildRows(bool narrow = false);
    bool _matches(qsizetype index, const QString &query, const QString &foldedQuery);
    // Whether these messages are the shown ones followed by more, and whether the shown
    // ones are the very records shown.
    bool _appendsTo(const ChatMessages &messages, bool *keptRecords) const;
    void _appendRows(qsizetype from, bool keptRecords);
    void _updateNoMatch();
    // The wallpaper over r, under a clip that r lies in.
    void _paintWallpaper(QPainter &p, const QRect &r);
    void _retranslate();

    ChatRoom _room;
    MessageListState _state;
    QVector<int> _rows;
    QVector<qint64> _messageIds;    // of the chat's messages when the rows were made
    QVector<QString> _idTexts;      // their row ids, written (and sized) when first asked for
    QVector<SearchKey> _searchKeys; // by message, made when a search first needs them
    QString _rowsQuery;             // the search query the rows were chosen by
    std::function<bool(const ChatMessage &)> _canEdit;
    VirtualList *_list;
    std::unique_ptr<VirtualListFunctions> _adapter;
    TextLabel *_noMatch;
    QColor _wallpaper;
    bool _doodles = true;
    QPixmap _tile;
    bool _tileDark = false;
    QColor _tileColor;
    QPixmap _doodleCache; // the whole area, where a period is not whole device pixels
    bool _doodleCacheDark = false;
    QColor _doodleCacheColor;
    int _doodlePaints = 0;
};
