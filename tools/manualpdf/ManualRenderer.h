#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class ManualRendererPrivate;

// Turns the user manual's Markdown source into a printed A4 PDF: a title page, a table of
// contents, then the body with a running header and page numbers in the footer. Every picture the
// source refers to must exist and decode, since a manual with holes in it is not shipped.
class ManualRenderer
{
public:
    ManualRenderer();
    ~ManualRenderer();
    ManualRenderer(const ManualRenderer &) = delete;
    ManualRenderer &operator=(const ManualRenderer &) = delete;

    // Markdown of the title page; its blocks are centred on the page.
    void setTitleSource(const QString &path);
    // Markdown of the manual itself; relative picture paths resolve against its folder.
    void setBodySource(const QString &path);
    // The family every text is set in; it must be installed, and it is embedded in the PDF.
    void setFontFamily(const QString &family);
    // The words the renderer adds itself (the contents' title, the page footer): "zh" (the
    // default) or "en".
    void setLanguage(const QString &language);

    // Writes the PDF; on failure nothing is left at outputPath and errors() says why.
    bool render(const QString &outputPath);

    // Body pages of the last successful render (title and contents pages not counted).
    int bodyPageCount() const;
    // Pictures the body refers to, as absolute paths, in order of first use.
    QStringList pictures() const;
    QStringList errors() const;

private:
    std::unique_ptr<ManualRendererPrivate> d;
};
