#include "core/perf/page_warmer.h"

#include <QThreadPool>
#include <limits>
#include <new>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void preferHugePages(void *begin, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) {
        // A refusal (no huge pages on this system) leaves the memory as it was.
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
#endif
}

// Both sides use sequentially consistent operations on the boundary and the busy page, so
// that the filler, having moved the boundary past a page, either sees that the warmer is
// touching that page or knows that the warmer will never take it.

PageWarmer::PageWarmer(char *begin, char *end)
    : _boundary(reinterpret_cast<std::uintptr_t>(begin)),
      _end(reinterpret_cast<std::uintptr_t>(end))
{
}

void *allocateHugePageBlock(std::size_t size)
{
#ifdef Q_OS_LINUX
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    preferHugePages(block, size);
    return block;
#else
    return ::operator new(size);
#endif
}

void freeHugePageBlock(void *block, std::size_t size) noexcept
{
#ifdef Q_OS_LINUX
    if (block) {
        munmap(block, size);
    }
#else
    Q_UNUSED(size);
    ::operator delete(block);
#endif
}

std::shared_ptr<PageWarmer> PageWarmer::start(char *begin, char *end)
{
    auto warmer = std::make_shared<PageWarmer>(begin, end);
    QThreadPool::globalInstance()->start([warmer] { warmer->run(); });
    return warmer;
}

void PageWarmer::run()
{
    for (;;) {
        std::uintptr_t boundary = _boundary.load();
        if (boundary >= _end) {
            return;
        }
        // The filler may own the page the boundary lies in: the next whole page is free.
        const std::uintptr_t page = (boundary + kPageBytes - 1) & ~(kPageBytes - 1);
        if (page >= _end) {
            return;
        }
        // Announced before it is taken: a filler that moves the boundary after the page has
        // been taken sees it.
        _busy.store(page);
        if (!_boundary.compare_exchange_strong(boundary, page + kPageBytes)) {
            _busy.store(0);
            continue;
        }
        *reinterpret_cast<volatile char *>(page) = 0;
        _touched.fetch_add(1, std::memory_order_relaxed);
        _busy.store(0);
    }
}

const char *PageWarmer::claim(const char *upTo)
{
    const auto want = reinterpret_cast<std::uintptr_t>(upTo);
    std::uintptr_t boundary = _boundary.load();
    while (boundary < want && !_boundary.compare_exchange_weak(boundary, want)) {
    }
    // The warmer takes pages only above the earlier boundaries, below which the filler has
    // written already; so a busy page lies above what the filler wrote.
    const std::uintptr_t busy = _busy.load();
    return busy != 0 && busy < want ? reinterpret_cast<const char *>(busy) : upTo;
}

void PageWarmer::stop()
{
    _boundary.store(std::numeric_limits<std::uintptr_t>::max());
    while (_busy.load() != 0) {
        std::this_thread::yield();
    }
}
