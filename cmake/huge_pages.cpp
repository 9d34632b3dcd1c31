// Preloaded into the compiler (see VARNEL_COMPILER_HUGE_PAGES): anonymous mappings of 2 MiB
// and more are marked for transparent huge pages. GCC takes its memory in such mappings, and
// a large file touches a gigabyte of it; where the kernel gives huge pages only to mappings
// that ask (the "madvise" setting), it otherwise takes a page fault per 4 KiB. Nothing else
// changes: the mapping is the one asked for, and a kernel that refuses the advice leaves it
// as it was.

#include <cerrno>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void *mapAndAdvise(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    // The system call itself, not the C library's mmap, which this file replaces.
    const long result = syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
    void *mapped = reinterpret_cast<void *>(result);
    if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePage) {
        const int saved = errno;
        madvise(mapped, length, MADV_HUGEPAGE);
        errno = saved;
    }
    return mapped;
}

} // namespace

extern "C" {

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    return mapAndAdvise(addr, length, prot, flags, fd, offset);
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off64_t offset) noexcept
{
    return mapAndAdvise(addr, length, prot, flags, fd, offset);
}

} // extern "C"
