#pragma once

#include <cstddef>
#include <memory>

class PageFaulterPrivate;

// Faults in fresh memory on a second thread, ahead of the code that is about to fill it. A fresh
// decode target costs the kernel a page fault and a page of zeros per 4 KiB on first touch, about
// a fifth of a large JPEG's decoding; done beside the decoder it costs the decoder nothing.
// Linux only (MADV_POPULATE_WRITE, which never changes a page already written); elsewhere, or on
// kernels without it, it does nothing and the pages fault in as they are written.
class PageFaulter
{
public:
    PageFaulter(void *memory, size_t bytes);
    ~PageFaulter(); // stops at the next step and waits for the thread
    PageFaulter(const PageFaulter &) = delete;
    PageFaulter &operator=(const PageFaulter &) = delete;

    // Memory worth the thread: smaller blocks fault in faster than a thread starts.
    static constexpr size_t minimumBytes = size_t(8) << 20;

private:
    std::unique_ptr<PageFaulterPrivate> d;
};
