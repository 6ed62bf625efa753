#pragma once

// What the two sides of a decoding child share: DecoderProcess.cpp starts children and reads
// what they give back, DecoderProcessChild.cpp is the child.

#include "workspace/pictures/DecoderProcess.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <cstddef>

namespace DecoderProcessPrivate {

// The shared memory holds the picture's pixels from offset 0 and the levels from levelsAt; it is
// sized for the largest picture read (32-bit pixels, 16-bit levels, rows padded), and only what
// is written takes memory.
constexpr quint64 levelsAt
        = (quint64(MedicalImageReader::maxPixels) * 4 + (quint64(64) << 20)) & ~quint64(0xfffff);
constexpr quint64 sharedBound = levelsAt + quint64(MedicalImageReader::maxPixels) * 2 + (quint64(64) << 20);

// The child's descriptors: its socket to the parent and the shared memory; nothing else is open
// there but the standard three.
constexpr int channelFd = 3;
constexpr int sharedFd = 4;
// The argument that makes this executable a decoding child; no user types it.
constexpr char childArgument[] = "--tarnwick-decoding-child";
// What a child sends once it has started and prepared itself, before it is handed a file.
constexpr char readyByte = 'R';
// The decoder's working memory a pixel, as DCMTK takes it for a 16-bit frame: the pixel data
// read from the file and the modality values computed from it.
constexpr size_t workingBytesPerPixel = 6;

// Work and Prepare cross to the child as their distance from a function of the child's side
// (which links that side into every program that starts children): the child is this very
// executable file (/proc/self/exe), loaded at another address but laid out the same.
qint64 offsetOf(const void *function);
quintptr origin();

template<typename Function> Function functionAt(qint64 offset)
{
    return reinterpret_cast<Function>(origin() + quintptr(offset));
}

// Writes all of data to the socket fd; false once the peer has gone.
bool writeAll(int fd, const char *data, qint64 size);
// Records in both directions start with their own length, big-endian, counted in.
QByteArray lengthPrefixed(QByteArray record);
bool recordWhole(const QByteArray &record);

} // namespace DecoderProcessPrivate

#endif
