#pragma once

// Parsing large answers into a reused arena. A fresh arena for every answer costs a page fault
// per 4 KiB it touches, about as much as the parse itself; an arena kept from the previous
// parse is already mapped. What a reader takes from the parsed value must be copied out of it
// (QStrings, Json::detachedCopy): the next parse overwrites the arena.

#include "base/json.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace Json {

// One parse context (parser stack and arena) taken from a small shared pool for its lifetime,
// so that concurrent parses on several threads never share one. Not to be shared between
// threads while it is held.
class ParseArena
{
public:
    ParseArena();
    ~ParseArena();
    ParseArena(const ParseArena &) = delete;
    ParseArena &operator=(const ParseArena &) = delete;

    // Parses UTF-8 JSON text; throws FormatError as Json::parse does. The value lives until
    // the next parse or the end of this ParseArena.
    const Value &parse(std::string_view text);

    // The most bytes an arena keeps between parses; larger answers take the rest from the
    // heap each time.
    static constexpr std::size_t kMaxKeptBytes = std::size_t(48) << 20;
    // How many idle contexts the pool keeps.
    static constexpr int kKeptContexts = 2;

    // Frees the buffers of the idle contexts; the next parse that takes one allocates it
    // again at the size it had. A kept buffer stays resident with every page the last parse
    // touched (tens of megabytes after the board's lists), so the client calls this once a
    // burst of large answers has been read, rather than holding that memory while it waits.
    static void releaseIdleBuffers();

private:
    struct Context;
    // The idle contexts, shared by all threads under a lock.
    static std::vector<std::unique_ptr<Context>> &idleContexts();

    std::unique_ptr<Context> _context;
};

// Parses text into a reused arena and returns what read made of the root value.
template <class Read> auto readParsed(std::string_view text, Read &&read)
{
    ParseArena arena;
    return std::forward<Read>(read)(arena.parse(text));
}

} // namespace Json
