#pragma once

// The bars around the message list: the context box at the top (what the chat is about,
// and who is typing or who started it), the pinned-message bar, and the selection toolbar
// that takes the composer's place while messages are selected.

#include "core/models/chat_models.h"
#include "ui/surface.h"

#include <QStringList>
#include <optional>

class IconButton;
class TextLabel;

class ChatContextBox : public Surface
{
    Q_OBJECT
public:
    explicit ChatContextBox(QWidget *parent = nullptr);
    // The typing names (none typing: who started the chat).
    void bind(const ChatRoom &room, std::optional<qint64> userId, const QStringList &typing);
    QString contextText() const;
    QString secondLine() const;
    bool showsTyping() const { return _typing; }

private:
    TextLabel *_context;
    TextLabel *_second;
    bool _typing = false;
};

class PinnedMessageBar : public Surface
{
    Q_OBJECT
public:
    explicit PinnedMessageBar(QWidget *parent = nullptr);
    void setMessage(const ChatMessage &message);
    QString previewText() const;
    IconButton *unpinButton() const { return _unpin; }

signals:
    void unpinRequested();

private:
    TextLabel *_preview;
    IconButton *_unpin;
};

class SelectionToolbar : public Surface
{
    Q_OBJECT
public:
    explicit SelectionToolbar(QWidget *parent = nullptr);
    void setCount(int count);
    QString countText() const;

signals:
    void cancelRequested();
    void copyRequested();
    void starRequested();
    void deleteRequested();

private:
    TextLabel *_count;
};
