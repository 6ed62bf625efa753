#pragma once

#include "workspace/pictures/MedicalImageReader.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <functional>

// Runs a decode of an untrusted file in a child process, so that a crash, a hang or a runaway
// allocation inside a third-party decoder ends the child, not the program. On Linux the child is
// this program's own executable started afresh (posix_spawn of /proc/self/exe with a hidden
// argument): a new process image with one thread, none of this process's memory, locks or
// handlers, and no descriptor but its channels. Before it reads anything of a file it confines
// itself: no core file, no way to grow a file, an empty folder of its own to work in and, where
// the kernel has Landlock, no right to change any file; once handed a file, a time limit and a
// memory limit. It writes nothing but the pixels, into shared memory that the picture then keeps
// without a copy, and a short record through its socket. One child is kept started and waiting,
// so that a read pays only the hand-over; each child reads one file and ends. Elsewhere the
// decode runs in this process.
class DecoderProcess
{
    Q_DECLARE_TR_FUNCTIONS(DecoderProcess)

public:
    struct Limits
    {
        int milliseconds = 30000;
        // Address space the child may add to what it had when it was handed the file, while it
        // reads the header and, once the header has said the frame's pixels, for each of them.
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

    // The decode: a plain function of this program, handed run()'s argument (a file's path).
    // The child is this executable started afresh, and the work runs there before any of the
    // program's own static objects is made (Qt's and DCMTK's are): what it uses must be made on
    // first use, as Qt, DCMTK and the readers' function-local statics are.
    using Work = MedicalImageReader::Result (*)(const QString &argument, const Context &context);
    // What a waiting child does before it is handed a file (loading a decoder's tables), so that
    // the file's read does not pay for it. Under the same rule as Work.
    using Prepare = void (*)();

    // True where decodes run in a child.
    static bool isolates();

    // Starts a child that waits, prepared, for the next run, unless one is waiting already.
    // run() starts the next one itself after each hand-over; the program calls this once at its
    // start so that even the first file finds one ready.
    static void startSpare(Prepare prepare);

    // True once a waiting child has started and prepared itself, waiting up to milliseconds.
    static bool spareReady(int milliseconds);

    // work(argument)'s result as the child gave it; a crash, a time-out (Error::TimedOut), a
    // cancel (Error::Cancelled) or a child that cannot be started become refusals naming name.
    // A work that reads no picture gives back its result's payload; without a prepare of its own
    // the next spare is prepared as the last one asked.
    static MedicalImageReader::Result run(const QString &name, Work work, const QString &argument,
                                          const Limits &limits, const std::atomic<bool> *cancel = nullptr,
                                          Prepare prepare = nullptr);
};
