/* Preloaded into a program (LD_PRELOAD), refuses one allocation: the Nth call of malloc, calloc,
 * realloc or an aligned allocation (counted from 1 across every thread, from the loader's first)
 * returns null with ENOMEM, the way an allocator under pressure answers, and every other call goes to
 * glibc's own. REFUSE_MALLOC_AT=N names the call (unset or 0: none); REFUSE_MALLOC_COUNT=FILE writes
 * the number of calls made to FILE when the program ends by returning or exit(), and whether the
 * refusal happened; REFUSE_MALLOC_TRACE=FILE writes there, at the refusal, the return addresses of
 * the call that asked (one a line, in hex) and then the process's map, for the sweep to name the
 * functions. Used by tests/tools/malloc-refusal-sweep.py. */
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);
extern void __libc_free (void*);

static atomic_long calls;
static long refuseAt = -1; /* -1: not read yet */
static atomic_int refused;

static long target (void)
{
    if (refuseAt < 0)
    {
        /* getenv allocates nothing. */
        const char* text = getenv ("REFUSE_MALLOC_AT");
        refuseAt = text != NULL ? strtol (text, NULL, 10) : 0;
    }
    return refuseAt;
}

static void copyFile (const char* from, int to)
{
    const int fd = open (from, O_RDONLY);
    if (fd < 0)
        return;
    char buffer[4096];
    ssize_t n;
    while ((n = read (fd, buffer, sizeof buffer)) > 0)
        if (write (to, buffer, (size_t) n) < 0)
            break;
    close (fd);
}

/* Written with the system's calls alone: nothing here may allocate. */
static void writeTrace (void)
{
    const char* path = getenv ("REFUSE_MALLOC_TRACE");
    if (path == NULL)
        return;
    void* frames[64];
    const int count = backtrace (frames, 64);
    const int fd = open (path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        char line[32];
        const int length = snprintf (line, sizeof line, "%lx\n", (unsigned long) frames[i]);
        if (write (fd, line, (size_t) length) < 0)
            break;
    }
    if (write (fd, "maps\n", 5) >= 0)
        copyFile ("/proc/self/maps", fd);
    close (fd);
}

static int refuseThis (void)
{
    const long n = atomic_fetch_add (&calls, 1) + 1;
    if (n != target() || n == 0)
        return 0;
    atomic_store (&refused, 1);
    writeTrace();
    errno = ENOMEM;
    return 1;
}

/* backtrace loads its unwinder at its first call, which allocates: done here, before any refusal. */
__attribute__ ((constructor)) static void loadUnwinder (void)
{
    if (getenv ("REFUSE_MALLOC_TRACE") != NULL)
    {
        void* frame[1];
        backtrace (frame, 1);
    }
}

void* malloc (size_t size) { return refuseThis() ? NULL : __libc_malloc (size); }
void* calloc (size_t n, size_t size) { return refuseThis() ? NULL : __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { return refuseThis() ? NULL : __libc_realloc (p, size); }
void free (void* p) { __libc_free (p); }
void* memalign (size_t alignment, size_t size) { return refuseThis() ? NULL : __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    if (refuseThis())
        return ENOMEM;
    void* p = __libc_memalign (alignment, size);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}

__attribute__ ((destructor)) static void reportCount (void)
{
    const char* path = getenv ("REFUSE_MALLOC_COUNT");
    if (path == NULL)
        return;
    char text[64];
    const int length = snprintf (text, sizeof text, "%ld %d\n", atomic_load (&calls), atomic_load (&refused));
    const int fd = open (path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        if (write (fd, text, (size_t) length) < 0) {}
        close (fd);
    }
}
