#pragma once

// A disk that takes no more bytes, for as long as the object lives: every write that would
// make a file longer fails, as on a full file system (the process's file size limit is set to
// nothing, and the signal the kernel would send for it is ignored). Files may still be made,
// renamed and removed, as on a full disk whose folder still has room for names.

#include <csignal>
#include <sys/resource.h>

class FullDisk
{
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &_before);
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = _before;
        none.rlim_cur = 0;
        _held = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool held() const { return _held; }

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
    bool _held = false;
};
