#include "core/perf/json_arena.h"

#include "core/perf/page_warmer.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Json {

namespace {

// Blocks this large are mappings of their own, in huge pages.
constexpr std::size_t kHugeBlockBytes = std::size_t(2) << 20;

// The heap behind an arena whose own buffer ran out, counting what it handed out: the next
// parse starts with a buffer that large.
class CountingHeap final : public boost::json::memory_resource
{
public:
    std::size_t allocated = 0;

private:
    void *do_allocate(std::size_t n, std::size_t align) override
    {
        allocated += n;
        if (n >= kHugeBlockBytes && align <= PageWarmer::kPageBytes) {
            void *block = allocateHugePageBlock(n);
            // By address: the arena gives back a different size than it asked for.
            _mapped.emplace(block, n);
            return block;
        }
        return ::operator new(n, std::align_val_t(align));
    }
    void do_deallocate(void *p, std::size_t, std::size_t align) override
    {
        if (const auto it = _mapped.find(p); it != _mapped.end()) {
            freeHugePageBlock(p, it->second);
            _mapped.erase(it);
            return;
        }
        ::operator delete(p, std::align_val_t(align));
    }
    bool do_is_equal(const memory_resource &other) const noexcept override
    {
        return this == &other;
    }

    std::unordered_map<void *, std::size_t> _mapped;
};

// An arena's own buffer.
struct BufferFree
{
    std::size_t size = 0;
    void operator()(unsigned char *buffer) const noexcept { freeHugePageBlock(buffer, size); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

} // namespace

struct ParseArena::Context
{
    // The parser keeps its stack between parses, the arena its buffer.
    boost::json::parser parser;
    Buffer buffer;
    std::size_t size = 0;
    CountingHeap heap;
    std::optional<boost::json::monotonic_resource> arena;
    // Constructed afresh each time: assigning to a value would keep its old memory resource.
    std::optional<Value> root;

    void clear()
    {
        // The root first: it lives in the arena.
        root.reset();
        parser.reset();
        arena.reset();
        if (heap.allocated > 0 && size < kMaxKeptBytes) {
            // Grown for next time (the next parse allocates it); the old buffer's pages are
            // given back.
            size = std::min(kMaxKeptBytes, size + heap.allocated);
            buffer.reset();
        }
        heap.allocated = 0;
    }
};

namespace {
std::mutex idleMutex;
} // namespace

std::vector<std::unique_ptr<ParseArena::Context>> &ParseArena::idleContexts()
{
    static std::vector<std::unique_ptr<Context>> idle;
    return idle;
}

ParseArena::ParseArena()
{
    {
        const std::lock_guard lock(idleMutex);
        if (!idleContexts().empty()) {
            _context = std::move(idleContexts().back());
            idleContexts().pop_back();
        }
    }
    if (!_context) {
        _context = std::make_unique<Context>();
    }
}

ParseArena::~ParseArena()
{
    _context->clear();
    const std::lock_guard lock(idleMutex);
    if (int(idleContexts().size()) < kKeptContexts) {
        idleContexts().push_back(std::move(_context));
    }
}

void ParseArena::releaseIdleBuffers()
{
    std::vector<Buffer> buffers;
    {
        const std::lock_guard lock(idleMutex);
        for (const std::unique_ptr<Context> &context : idleContexts()) {
            buffers.push_back(std::move(context->buffer));
        }
    }
    // Freed outside the lock: a parse starting meanwhile need not wait for the unmapping.
}

const Value &ParseArena::parse(std::string_view text)
{
    Context &c = *_context;
    c.clear();
    if (!c.buffer && c.size > 0) {
        c.buffer =
            Buffer(static_cast<unsigned char *>(allocateHugePageBlock(c.size)), BufferFree{c.size});
    }
    if (c.buffer) {
        c.arena.emplace(c.buffer.get(), c.size, boost::json::storage_ptr(&c.heap));
    } else {
        c.arena.emplace(std::size_t(1024), boost::json::storage_ptr(&c.heap));
    }
    // A storage_ptr to the arena's own type, so that Boost knows freeing is a no-op and
    // skips walking the tree when the value is dropped.
    c.parser.reset(boost::json::storage_ptr(&*c.arena));
    boost::system::error_code ec;
    c.parser.write(text.data(), text.size(), ec);
    if (ec) {
        throw FormatError(
            QStringLiteral("FormatException: %1").arg(QString::fromStdString(ec.message())));
    }
    c.root.emplace(c.parser.release());
    return *c.root;
}

} // namespace Json
