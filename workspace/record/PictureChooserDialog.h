#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>

class PictureFinder;

// The file dialog that finds a saved picture that moved: it closes only on the file whose SHA-256
// is the one saved, and for any other says in a message box that it is not that picture.
class PictureChooserDialog : public QFileDialog
{
    Q_OBJECT

public:
    PictureChooserDialog(QWidget *parent, int number, const QString &file, const QString &sha256);
    ~PictureChooserDialog() override;

    QString chosenFile() const;

public slots:
    void accept() override;

private:
    int m_number;
    QString m_sha256;
    QString m_chosen;
    std::unique_ptr<PictureFinder> m_finder;
};
