#pragma once

#include <QString>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

class DcmFileFormat;

// Saves a DICOM object into config/ as the other saved files are: written whole under a hidden
// name in the target's folder, synced, then given its final name, which is never replaced. A save
// that fails leaves no file under the final name.
class DicomFileWriter
{
public:
    // In the given transfer syntax (a capture keeps its JPEG one). Empty on success, otherwise a
    // Chinese reason naming the path.
    static QString save(DcmFileFormat &format, const QString &target,
                        E_TransferSyntax syntax = EXS_LittleEndianExplicit);
};
