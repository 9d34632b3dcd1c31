#pragma once

// What the message list shows besides the chat, in a header of its own: the conversation
// pane keeps one, and the files that include the pane need not parse the list and its
// bubbles.

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// What the list shows besides the chat: the host's local marks and the search.
struct MessageListState
{
    QString search;
    QSet<qint64> starred;
    QSet<qint64> selected;
    QHash<qint64, QString> notes;
    std::optional<qint64> userId;
    bool canReport = false;

    bool operator==(const MessageListState &) const = default;
};
