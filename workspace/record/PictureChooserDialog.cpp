/*
 * Lets the user point at one saved picture and turns away a file whose hash differs. The
 * constructor aims the dialog at the saved folder and name; accept() then asks the finder and
 * either keeps the absolute path for chosenFile() or shows why not and stays open. The finder
 * lives as long as the dialog, so a file tried twice is hashed once.
 */
#include "workspace/record/PictureChooserDialog.h"

#include "workspace/record/PictureFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

PictureChooserDialog::PictureChooserDialog(QWidget *parent, int number, const QString &file,
                                           const QString &sha256)
    : QFileDialog(parent)
    , m_number(number)
    , m_sha256(sha256)
    , m_finder(std::make_unique<PictureFinder>())
{
    setWindowTitle(tr("找不到第%1张影像 %2，请选择该影像").arg(number).arg(QDir::toNativeSeparators(file)));
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog, which accept() below can keep open.
    setOption(QFileDialog::DontUseNativeDialog, true);
    const QFileInfo saved(file);
    // absolutePath() names the folder even when the file itself is gone; if the folder went too,
    // the dialog starts in the working directory.
    setDirectory(QFileInfo(saved.absolutePath()).isDir() ? saved.absolutePath() : QDir::currentPath());
    selectFile(saved.fileName());
}

PictureChooserDialog::~PictureChooserDialog() = default;

// Empty until accept() has matched a file.
QString PictureChooserDialog::chosenFile() const
{
    return m_chosen;
}

void PictureChooserDialog::accept()
{
    const QStringList files = selectedFiles();
    const QString chosen = files.value(0);
    // A folder chosen opens it, as the dialog always does.
    if (chosen.isEmpty() || QFileInfo(chosen).isDir()) {
        QFileDialog::accept();
        return;
    }
    QString message;
    if (!m_finder->accepts(m_number, chosen, m_sha256, &message)) {
        // Over the dialog, which stays open for another choice.
        auto *box = new QMessageBox(QMessageBox::Warning, tr("不是该影像"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    m_chosen = QFileInfo(chosen).absoluteFilePath();
    QFileDialog::accept();
}
