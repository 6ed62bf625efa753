#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CommandLinePrivate;

// The program's own command-line options, read with QCommandLineParser before any application
// object exists, so that what needs no window (--help, --version, --verify, a refusal) needs no
// display either. The toolkit's own options (-style, -platform, ...) pass through to QApplication.
// An option is one row of the table in CommandLine.cpp.
class CommandLine
{
public:
    explicit CommandLine(const QStringList &arguments);
    ~CommandLine();

    // Answers what needs no window: help and version on standard output (0), --verify with its
    // own codes, an unknown option, a stray argument or a misuse of --reopen with the usage on
    // standard error (2), a row that --reopen cannot reopen with the reason on standard error (1).
    // -1 when the window is to start.
    int runWithoutWindow();

    bool isSet(const QString &name) const;
    QString value(const QString &name) const;

    // The program's own options as the help shows them.
    QString helpText() const;

    // Why --reopen, --row and --blind do not go together as given, why --reader is empty, or why
    // --lang's value is not one; empty when all is well (or none is given). A refusal of the row
    // itself comes from runWithoutWindow(), with exit code 1.
    QString reopenMisuse() const;

private:
    // The PACS verbs, once an application object exists.
    int runPacs(int verbs) const;

    std::unique_ptr<CommandLinePrivate> d;
};
