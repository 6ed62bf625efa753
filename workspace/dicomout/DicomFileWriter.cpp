/*
 * Writes a DCMTK file object under a hidden temporary name, flushes its data, moves it to the
 * target name and then flushes the folder. From the write to the move, a step that fails removes
 * the temporary file. The text of the first failure is returned; an empty string means that every
 * step succeeded.
 */
#include "workspace/dicomout/DicomFileWriter.h"

#include "workspace/basics/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <atomic>

QString DicomFileWriter::save(DcmFileFormat &format, const QString &target, E_TransferSyntax syntax)
{
    auto failed = [&](const QString &shown, const QString &why) {
        return QCoreApplication::translate("DicomFileWriter", "无法写入 %1：%2")
                .arg(QDir::toNativeSeparators(shown), why);
    };
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QString reason = makeDurableFolder(folder);
    if (!reason.isEmpty())
        return failed(folder, reason);
    static std::atomic<int> counter {0};
    // The process id and a counter shared by the process's threads keep parallel saves apart: the
    // first save, of a.dcm in process 812, goes through .a.dcm.812-0.part.
    const QString temporary = folder
            + QStringLiteral("/.%1.%2-%3.part")
                      .arg(info.fileName())
                      .arg(QCoreApplication::applicationPid())
                      .arg(counter.fetch_add(1));
    const QByteArray local = QFile::encodeName(temporary);
    const OFCondition written = format.saveFile(local.constData(), syntax);
    if (written.bad()) {
        QFile::remove(temporary);
        return failed(temporary, QString::fromLocal8Bit(written.text()));
    }
    {
        // saveFile() leaves no handle behind, so the file is reopened to have one to sync. The
        // block closes it again before the move, since Windows may refuse to rename an open file.
        QFile out(temporary);
        if (!out.open(QIODevice::ReadWrite)) {
            QFile::remove(temporary);
            return failed(temporary, out.errorString());
        }
        reason = syncFileData(out.handle(), temporary);
    }
    if (!reason.isEmpty()) {
        QFile::remove(temporary);
        return failed(temporary, reason);
    }
    bool taken = false;
    reason = moveIntoPlace(temporary, target, &taken);
    if (!reason.isEmpty()) {
        QFile::remove(temporary);
        return failed(target, reason);
    }
    reason = syncDirectory(folder);
    return reason.isEmpty() ? QString() : failed(target, reason);
}
