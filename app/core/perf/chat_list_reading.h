#pragma once

// The chat list read by the tolerant list parse into the form the store keeps (a SharedList,
// one node per chat). A large answer is read on a worker, and so the nodes are made there
// too: the UI thread only moves the finished list into place, instead of allocating a
// thousand nodes in the middle of a frame.

#include "core/models/chat_models.h"
#include "core/perf/list_reading.h"
#include "core/state/app_state.h"

struct ParsedChats
{
    ChatRooms items;
    // The debug lines, in the order of the elements.
    QStringList problems;
};

struct TolerantChatListReader
{
    QString label;
    ParsedChats operator()(const Json::Object &reply) const
    {
        ParsedList<ChatRoom> parsed = parseListTolerantlyInParts<ChatRoom>(reply, label);
        return {ChatRooms(std::move(parsed.items)), std::move(parsed.problems)};
    }
};

// The list, with its debug lines written now, as the store's other lists have theirs.
inline ChatRooms takeChatList(ParsedChats chats)
{
    for (const QString &line : std::as_const(chats.problems)) {
        qCDebug(lcStore).noquote() << line;
    }
    return std::move(chats.items);
}
