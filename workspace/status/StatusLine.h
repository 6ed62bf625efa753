#pragma once

#include <QObject>
#include <QString>

// What the status line shows, as explicit state: the standing tip (the last one that is not a
// preview, with the ratio warning that came with it) and whether a preview stands in front of it.
// A preview that goes without another tip after it gives the standing tip back.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    explicit StatusLine(QObject *parent = nullptr);

    // A new standing tip; its warning starts empty.
    void tip(int code, const QString &text);
    // The ratio as the standing tip: only its own text takes the warnings that follow the zoom.
    void ratio(const QString &text);
    // The ratio warning of the standing tip (empty: none).
    void setWarning(const QString &warning);
    // A preview in front of the standing tip, with its own warning.
    void showPreview(const QString &text, const QString &warning);
    // The standing tip back, when a preview stands in front of it.
    void withdrawPreview();

    int code() const { return m_code; }
    QString text() const { return m_text; }
    QString warning() const { return m_warning; }
    bool isPreviewShown() const { return m_previewShown; }
    bool isRatioStanding() const { return m_ratioStanding; }

signals:
    void tipChanged(int code, const QString &text);
    void warningChanged(const QString &warning);

private:
    int m_code = 1;
    QString m_text;
    QString m_warning;
    bool m_previewShown = false;
    bool m_ratioStanding = false;
};
