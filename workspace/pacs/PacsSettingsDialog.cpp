/*
 * Builds the settings form, tests the connection on a worker thread and empties the picture cache.
 * The widgets hold the values being edited; settings() gathers them into a plain PacsSettings for
 * both the test and accept(), and only accept() stores them. A test copies its values before its
 * thread starts, and its answer returns to the dialog's thread as a signal that fills the answer
 * label and frees the button. At most one such thread exists at a time, and it is waited for
 * before it is replaced or the dialog goes.
 */
#include "workspace/pacs/PacsSettingsDialog.h"

#include "workspace/pacs/PacsClient.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

// The widgets belong to the dialog as their Qt parent, so these pointers own nothing; only the
// thread is owned here.
class PacsSettingsDialogPrivate
{
public:
    QLineEdit *ownAeTitle = nullptr;
    QLineEdit *peerAeTitle = nullptr;
    QLineEdit *host = nullptr;
    QSpinBox *port = nullptr;
    QSpinBox *connectTimeout = nullptr;
    QSpinBox *answerTimeout = nullptr;
    QCheckBox *retrieveByMove = nullptr;
    QSpinBox *ownPort = nullptr;
    QCheckBox *tls = nullptr;
    QLineEdit *tlsTrusted = nullptr;
    QLineEdit *tlsCertificate = nullptr;
    QLineEdit *tlsPrivateKey = nullptr;
    QPushButton *echoButton = nullptr;
    QPushButton *clearButton = nullptr;
    QLabel *answer = nullptr;
    // Clearing the cache deletes every file it can below this folder, whatever its type.
    QString cacheFolder;
    // The thread of the latest test, kept after it has finished. Destroying a QThread that still
    // runs aborts the program, so wait() must come before each reset or destruction.
    std::unique_ptr<QThread> echo;

    // The object name decides the length limit: a name containing "Host" allows 255 characters,
    // any other 16, the longest AE title. Renaming a field can therefore change what it accepts,
    // and a longer starting text is cut.
    static QLineEdit *lineEdit(const QString &text, const QString &name, QWidget *parent)
    {
        auto *edit = new QLineEdit(text, parent);
        edit->setObjectName(name);
        edit->setMaxLength(name.contains(QLatin1String("Host")) ? 255 : 16);
        return edit;
    }

    // The range must be set before the value: a new QSpinBox ends at 99 and would cut port 104
    // down to it. A value outside the range is moved to the nearest end, so a port of 0 shows as
    // 1.
    static QSpinBox *spinBox(int low, int high, int value, const QString &name, QWidget *parent)
    {
        auto *box = new QSpinBox(parent);
        box->setObjectName(name);
        box->setRange(low, high);
        box->setValue(value);
        return box;
    }

    // Any code but 0 counts as correct, including the text shown while connecting. Changing a
    // property does not by itself make Qt apply style sheet rules that select on it; setting the
    // style again does.
    void showAnswer(int code, const QString &text)
    {
        answer->setText(text);
        answer->setProperty("IsCorrect", code != 0);
        answer->setStyle(answer->style());
    }
};

PacsSettingsDialog::PacsSettingsDialog(const PacsSettings &start, const QString &cacheFolder, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<PacsSettingsDialogPrivate>())
{
    setObjectName(QStringLiteral("PacsSettingsDialog"));
    setWindowTitle(tr("PACS 设置"));
    d->cacheFolder = cacheFolder;

    auto *form = new QFormLayout;
    d->ownAeTitle = d->lineEdit(start.ownAeTitle, QStringLiteral("m_leOwnAeTitle_PacsSettings"), this);
    d->peerAeTitle = d->lineEdit(start.peerAeTitle, QStringLiteral("m_lePeerAeTitle_PacsSettings"), this);
    d->host = d->lineEdit(start.host, QStringLiteral("m_leHost_PacsSettings"), this);
    d->port = d->spinBox(1, 65535, start.port, QStringLiteral("m_sbPort_PacsSettings"), this);
    d->connectTimeout = d->spinBox(1, 600, start.connectTimeout,
                                   QStringLiteral("m_sbConnectTimeout_PacsSettings"), this);
    d->answerTimeout = d->spinBox(1, 3600, start.answerTimeout,
                                  QStringLiteral("m_sbAnswerTimeout_PacsSettings"), this);
    d->connectTimeout->setSuffix(tr(" 秒"));
    d->answerTimeout->setSuffix(tr(" 秒"));
    form->addRow(tr("本机AE名称"), d->ownAeTitle);
    form->addRow(tr("PACS的AE名称"), d->peerAeTitle);
    form->addRow(tr("PACS地址"), d->host);
    form->addRow(tr("端口"), d->port);
    form->addRow(tr("连接等待"), d->connectTimeout);
    form->addRow(tr("回答等待"), d->answerTimeout);
    // For servers without C-GET: they send the images to this program's own port.
    d->retrieveByMove = new QCheckBox(tr("以C-MOVE取回（PACS不支持C-GET时）"), this);
    d->retrieveByMove->setObjectName(QStringLiteral("m_qcRetrieveByMove_PacsSettings"));
    d->retrieveByMove->setChecked(start.retrieveByMove);
    d->ownPort = d->spinBox(1, 65535, start.ownPort, QStringLiteral("m_sbOwnPort_PacsSettings"), this);
    // toggled is sent only on a change, so the starting state has to be set by hand. A disabled
    // box still gives its value to settings().
    d->ownPort->setEnabled(start.retrieveByMove);
    connect(d->retrieveByMove, &QCheckBox::toggled, d->ownPort, &QSpinBox::setEnabled);
    form->addRow(QString(), d->retrieveByMove);
    form->addRow(tr("本机接收端口"), d->ownPort);
    // DICOM over TLS, with the certificate files chosen here.
    d->tls = new QCheckBox(tr("以TLS加密连接"), this);
    d->tls->setObjectName(QStringLiteral("m_qcTls_PacsSettings"));
    d->tls->setChecked(start.tls);
    form->addRow(QString(), d->tls);
    // Each entry points to the member that receives its new field, so the loop can fill all three.
    // These fields are not made by lineEdit(), whose limit of 16 characters would cut the paths.
    // The labels are only marked for translation here and translated in the loop.
    const struct
    {
        QLineEdit **edit;
        QString text;
        const char *name;
        const char *label;
    } files[] = {
            {&d->tlsTrusted, start.tlsTrustedCertificates, "m_leTlsTrusted_PacsSettings",
             QT_TR_NOOP("所信任的证书")},
            {&d->tlsCertificate, start.tlsCertificate, "m_leTlsCertificate_PacsSettings",
             QT_TR_NOOP("本机证书")},
            {&d->tlsPrivateKey, start.tlsPrivateKey, "m_leTlsPrivateKey_PacsSettings",
             QT_TR_NOOP("本机私钥")},
    };
    for (const auto &f : files) {
        auto *edit = new QLineEdit(f.text, this);
        edit->setObjectName(QLatin1String(f.name));
        auto *choose = new QPushButton(tr("选择…"), this);
        // The field's pointer is captured by value, because the table and the loop variable are
        // gone by the time the button is clicked. A cancelled file choice returns an empty name
        // and leaves the field as it was.
        connect(choose, &QPushButton::clicked, this, [this, edit] {
            const QString file = QFileDialog::getOpenFileName(
                    this, tr("选择PEM文件"), edit->text(), tr("PEM文件 (*.pem *.crt *.key);;所有文件 (*)"));
            if (!file.isEmpty())
                edit->setText(file);
        });
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(choose);
        form->addRow(tr(f.label), row);
        *f.edit = edit;
    }

    d->echoButton = new QPushButton(tr("测试连接"), this);
    d->echoButton->setObjectName(QStringLiteral("m_btnEcho_PacsSettings"));
    d->clearButton = new QPushButton(tr("清空缓存"), this);
    d->clearButton->setObjectName(QStringLiteral("m_btnClearCache_PacsSettings"));
    d->answer = new QLabel(this);
    d->answer->setObjectName(QStringLiteral("m_qlAnswer_PacsSettings"));
    d->answer->setWordWrap(true);
    auto *actions = new QHBoxLayout;
    actions->addWidget(d->echoButton);
    actions->addWidget(d->clearButton);
    actions->addStretch(1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    // This reaches the override below, which can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &PacsSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PacsSettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addWidget(d->answer);
    layout->addWidget(buttons);

    // Refused values and real answers both arrive through this signal, so the label and the button
    // are handled in one place and other listeners hear the same result.
    connect(this, &PacsSettingsDialog::signal_OnEchoAnswered, this, [this](int code, const QString &text) {
        d->showAnswer(code, text);
        d->echoButton->setEnabled(true);
    });
    connect(d->echoButton, &QPushButton::clicked, this, [this] {
        // Taken as the fields stand, without saving. The worker gets its own copy, so it never
        // reads the widgets and later edits do not affect a running test.
        const PacsSettings s = settings();
        const QString problem = s.problem();
        if (!problem.isEmpty()) {
            emit signal_OnEchoAnswered(0, problem);
            return;
        }
        // The answer is posted from inside the thread and enables the button again, so a quick
        // second click may find the old thread still finishing.
        if (d->echo)
            d->echo->wait();
        d->echoButton->setEnabled(false);
        d->showAnswer(1, tr("正在连接 %1@%2:%3…").arg(s.peerAeTitle, s.host).arg(s.port));
        d->echo.reset(QThread::create([this, s] {
            const PacsOutcome outcome = PacsClient(s).echo();
            const QString text = outcome.ok()
                    ? tr("PACS %1@%2:%3 回应正常").arg(s.peerAeTitle, s.host).arg(s.port)
                    : outcome.reason;
            // Posted to the dialog, so answered on its thread; a closed dialog takes it along.
            QMetaObject::invokeMethod(
                    this, [this, outcome, text] { emit signal_OnEchoAnswered(outcome.ok() ? 1 : 0, text); },
                    Qt::QueuedConnection);
        }));
        d->echo->start();
    });
    // Only files are removed; the emptied subfolders stay, and linked folders are not entered.
    // This runs on the dialog's own thread, so the window does not respond until it is done.
    connect(d->clearButton, &QPushButton::clicked, this, [this] {
        int removed = 0;
        QDirIterator it(d->cacheFolder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            removed += QFile::remove(it.next()) ? 1 : 0;
        // A second look at the folder decides the outcome rather than a count of failures. With
        // three files of which one cannot be deleted, removed is 2 and the answer has code 0; an
        // already empty folder gives 0 files and code 1.
        const bool left = QDirIterator(d->cacheFolder, QDir::Files | QDir::Hidden | QDir::System,
                                       QDirIterator::Subdirectories)
                                  .hasNext();
        d->showAnswer(left ? 0 : 1,
                      left ? tr("缓存未能全部清空：已删除%1个文件").arg(removed)
                           : tr("已清空缓存（%1个文件）").arg(removed));
    });
}

// The worker uses the dialog's pointer to post its answer, so the dialog must outlive it. Closing
// during a test can therefore block here until the test ends.
PacsSettingsDialog::~PacsSettingsDialog()
{
    if (d->echo)
        d->echo->wait();
}

// Trimming turns a field of blanks into an empty one, which isSet() and accept() rely on. The
// casts to 16 bits lose nothing, since both port boxes end at 65535.
PacsSettings PacsSettingsDialog::settings() const
{
    PacsSettings s;
    s.ownAeTitle = d->ownAeTitle->text().trimmed();
    s.peerAeTitle = d->peerAeTitle->text().trimmed();
    s.host = d->host->text().trimmed();
    s.port = quint16(d->port->value());
    s.connectTimeout = d->connectTimeout->value();
    s.answerTimeout = d->answerTimeout->value();
    s.retrieveByMove = d->retrieveByMove->isChecked();
    s.ownPort = quint16(d->ownPort->value());
    s.tls = d->tls->isChecked();
    s.tlsTrustedCertificates = d->tlsTrusted->text().trimmed();
    s.tlsCertificate = d->tlsCertificate->text().trimmed();
    s.tlsPrivateKey = d->tlsPrivateKey->text().trimmed();
    return s;
}

// With title and host both empty the other fields are saved unchecked; with only one of them
// filled, problem() refuses and the dialog stays open with the reason shown.
void PacsSettingsDialog::accept()
{
    const PacsSettings s = settings();
    // An empty server is a choice (no PACS); anything else must be usable.
    const QString problem = s.peerAeTitle.isEmpty() && s.host.isEmpty() ? QString() : s.problem();
    if (!problem.isEmpty()) {
        d->showAnswer(0, problem);
        return;
    }
    // Saved before the base class closes the dialog, so code that reacts to its acceptance already
    // reads the new values.
    s.saveToProgramSettings();
    QDialog::accept();
}
