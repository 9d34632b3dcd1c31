#pragma once

// Touches the fresh pages of a large buffer on a pooled thread, ahead of the thread that fills
// it. The first write to a page of new memory costs a page fault, and here a slow one: filling
// a few megabytes of fresh memory takes the filler tens of milliseconds, while the same copy
// into pages already touched takes well under one. So the answer buffer of a large reply is
// reserved from its length when the headers arrive, and warmers touch its pages while the UI
// thread copies the reply into it, slice by slice, behind them.
//
// The part of the buffer a warmer serves is split at one moving boundary: the filler owns
// what lies below it, the warmer takes the whole pages above it one at a time and touches
// each by writing a zero to its first byte, which the filler overwrites later. A filler that
// catches up with the warmer moves the boundary past it and faults the pages in between
// itself; it never writes into a page while the warmer is touching it. Once stop() has
// returned the warmer touches nothing more, and the buffer can be handed on or freed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Asks the system to back the whole 2 MiB pages inside [begin, begin + size) with huge pages
// when they are first touched: one fault then maps 2 MiB instead of 4 KiB, and filling tens of
// megabytes of fresh memory costs a few milliseconds instead of hundreds. Only a hint about
// the memory's pages: where the system has no huge pages, nothing changes.
void preferHugePages(void *begin, std::size_t size);

// A block of memory of its own mapping, with huge pages asked for: given back to the system
// whole when freed, so that its huge pages never come to serve the heap's small allocations
// afterwards (which would keep megabytes resident for a few bytes). Throws std::bad_alloc.
void *allocateHugePageBlock(std::size_t size);
void freeHugePageBlock(void *block, std::size_t size) noexcept;

class PageWarmer
{
public:
    static constexpr std::uintptr_t kPageBytes = 4096;

    // [begin, end) is the part still to be filled; the filler owns what lies below begin.
    PageWarmer(char *begin, char *end);

    // A warmer running on the global thread pool.
    static std::shared_ptr<PageWarmer> start(char *begin, char *end);

    // Touches the whole pages above the boundary in order, until none is left or stop() is
    // called. Runs on the pooled thread.
    void run();

    // The filler is about to write up to upTo (exclusive): what lies below becomes its own.
    // Returns how far it may write now: upTo, or the start of the page the warmer is
    // touching at this moment (the rest can follow a moment later).
    const char *claim(const char *upTo);

    // No page is touched after this returns: it waits for the page being touched, if any.
    void stop();

    // How many pages the warmer has touched.
    int touchedPages() const { return _touched.load(std::memory_order_relaxed); }

private:
    // The first byte that neither side has taken; it only grows.
    std::atomic<std::uintptr_t> _boundary;
    // The page the warmer is touching or about to take, or 0.
    std::atomic<std::uintptr_t> _busy{0};
    std::atomic<int> _touched{0};
    const std::uintptr_t _end;
};
