#pragma once

#include "workspace/pictures/MedicalImageReader.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <functional>

// Runs a decode of an untrusted file in a child process (a fork of this one, on Linux), so that a
// crash, a hang or a runaway allocation inside a third-party decoder ends the child, not the
// program. The child has a time limit, a memory limit, no core file, no way to grow a file, no
// descriptor but its two channels back, an empty folder of its own to work in and, where the
// kernel has Landlock, no right to change any file; it writes nothing but
// the pixels, into shared memory that the picture then keeps without a copy, and a short record
// through a pipe. Elsewhere the decode runs in this process.
class DecoderProcess
{
    Q_DECLARE_TR_FUNCTIONS(DecoderProcess)

public:
    struct Limits
    {
        int milliseconds = 30000;
        // Address space the child may add to what it had at the fork, while it reads the header
        // and, once the header has said the frame's pixels, for each of them.
        qint64 headerBytes = 768LL << 20;
        qint64 bytesPerPixel = 40;
    };

    // What the work is handed in the child; empty members where it runs in this process.
    struct Context
    {
        // Hears the frame's pixel count once the work knows it, to bound the child's memory.
        std::function<void(quint64 pixels)> headerRead;
        // Memory shared with the parent for the picture (slot 0) or its levels (slot 1), of the
        // given size: pixels written there need no copy on the way back. Null when there is none.
        std::function<uchar *(int slot, size_t bytes)> buffer;
    };
    using Work = std::function<MedicalImageReader::Result(const Context &context)>;

    // True where decodes run in a child.
    static bool isolates();

    // Runs forkNow, which forks, with the program's other threads held still: a thread inside
    // the allocator (or holding any lock) at the fork would leave the child a lock it never gets
    // back. Set for the calling thread only, by the code that runs a decode on a thread of its own.
    using ForkHold = std::function<void(const std::function<void()> &forkNow)>;
    static void setForkHold(ForkHold hold);

    // work's result as the child gave it; a crash, a time-out (Error::TimedOut), a cancel
    // (Error::Cancelled) or a child that cannot be started become refusals naming name.
    static MedicalImageReader::Result run(const QString &name, const Work &work, const Limits &limits,
                                          const std::atomic<bool> *cancel = nullptr);
};
