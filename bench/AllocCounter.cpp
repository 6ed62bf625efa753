#include "bench/AllocCounter.h"

#include <atomic>
#include <cstdlib>

#include <malloc.h>

namespace {

std::atomic<bool> g_counting {false};
std::atomic<std::size_t> g_count {0};
std::atomic<std::size_t> g_bytes {0};
std::atomic<std::size_t> g_largest {0};

// Must not allocate: malloc itself calls it, so an allocation here would come back into it.
void note(std::size_t n)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    g_count.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    std::size_t prev = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads prev. With n = 300 and prev = 200, another thread storing 400
    // first makes prev 400 and ends the loop.
    while (n > prev && !g_largest.compare_exchange_weak(prev, n, std::memory_order_relaxed)) { }
}

} // namespace

#ifdef TARNWICK_BENCH_COUNT_ALLOCATIONS
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n) noexcept
{
    note(n);
    return __libc_malloc(n);
}

void *calloc(std::size_t count, std::size_t n) noexcept
{
    note(count * n);
    return __libc_calloc(count, n);
}

void *realloc(void *p, std::size_t n) noexcept
{
    // Counts as one request of the whole new size: growing a block from 100 to 200 bytes adds 200.
    note(n);
    return __libc_realloc(p, n);
}

void free(void *p) noexcept
{
    __libc_free(p);
}

void *memalign(std::size_t alignment, std::size_t n) noexcept
{
    note(n);
    return __libc_memalign(alignment, n);
}

void *aligned_alloc(std::size_t alignment, std::size_t n) noexcept
{
    note(n);
    return __libc_memalign(alignment, n);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t n) noexcept
{
    note(n);
    void *p = __libc_memalign(alignment, n);
    // This function reports failure by its return value; *out is written only on success.
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace AllocCounter {

bool isAvailable()
{
#ifdef TARNWICK_BENCH_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

void start()
{
    // The figures are zeroed before the flag goes up, so the reset cannot wipe out requests of the
    // new period.
    g_count = 0;
    g_bytes = 0;
    g_largest = 0;
    g_counting = true;
}

Figures stop()
{
    g_counting = false;
    Figures f;
    f.count = g_count;
    f.bytes = g_bytes;
    f.largest = g_largest;
    return f;
}

} // namespace AllocCounter
