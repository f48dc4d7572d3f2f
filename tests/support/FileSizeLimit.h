// A full disk for the test's own process: while one of these lives, no file of the process can grow
// beyond the given size. A write that would pass it fails with EFBIG (after writing what fits), as
// a write onto a full disk fails with ENOSPC, and SIGXFSZ is ignored so the process lives on to
// report it. Files that are already larger stay readable and can be renamed or deleted.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace vantrel::test
{
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (std::size_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGXFSZ, &ignore, &previousAction);
        rlimit limit = previous;
        limit.rlim_cur = (rlim_t) bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        ::sigaction (SIGXFSZ, &previousAction, nullptr);
    }
    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    struct sigaction previousAction {};
};
} // namespace vantrel::test
