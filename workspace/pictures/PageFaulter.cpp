#include "workspace/pictures/PageFaulter.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

class PageFaulterPrivate
{
public:
    std::atomic<bool> stop {false};
    std::thread thread;
};

PageFaulter::PageFaulter(void *memory, size_t bytes)
    : d(std::make_unique<PageFaulterPrivate>())
{
#ifdef Q_OS_LINUX
    // With one processor to run on, the thread would only take turns with the decoder.
    cpu_set_t cpus;
    if (bytes < minimumBytes || sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
        return;
    // Whole pages inside the block only: the partial pages at its ends are shared with other data.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    if (end <= first)
        return;
    PageFaulterPrivate *state = d.get();
    try {
        d->thread = std::thread([state, first, end]() {
            // In the order the decoder writes, in steps small enough to stop soon after a refusal.
            const uintptr_t step = uintptr_t(4) << 20;
            for (uintptr_t at = first; at < end && !state->stop.load(std::memory_order_relaxed); at += step) {
                if (madvise(reinterpret_cast<void *>(at), size_t(qMin(step, end - at)), MADV_POPULATE_WRITE)
                    != 0)
                    return; // not supported here, or no memory: the writes fault the pages in
            }
        });
    } catch (const std::system_error &) {
        // No thread to be had: the pages fault in as they are written.
    }
#else
    Q_UNUSED(memory);
    Q_UNUSED(bytes);
#endif
}

PageFaulter::~PageFaulter()
{
    d->stop.store(true, std::memory_order_relaxed);
    if (d->thread.joinable())
        d->thread.join();
}
