/*
 * Keeps the standing tip in members and sends a preview out by signal only, without storing its
 * text. That is why withdrawPreview() can restore the tip by emitting the members again.
 */
#include "workspace/status/StatusLine.h"

StatusLine::StatusLine(QObject *parent)
    : QObject(parent)
{
}

void StatusLine::tip(int code, const QString &text)
{
    m_code = code;
    m_text = text;
    m_warning.clear();
    m_previewShown = false;
    m_ratioStanding = false;
    emit tipChanged(code, text);
}

void StatusLine::ratio(const QString &text)
{
    tip(1, text);
    // Must come after tip(), which clears this flag.
    m_ratioStanding = true;
}

void StatusLine::setWarning(const QString &warning)
{
    m_warning = warning;
    emit warningChanged(warning);
}

void StatusLine::showPreview(const QString &text, const QString &warning)
{
    emit tipChanged(1, text);
    emit warningChanged(warning);
    m_previewShown = true;
}

void StatusLine::withdrawPreview()
{
    if (!m_previewShown)
        return;
    m_previewShown = false;
    emit tipChanged(m_code, m_text);
    emit warningChanged(m_warning);
}
