#pragma once
// A small RTF writer for tables: a font table and a colour table, table rows
// of cells with their right edges in twips and thin or wide borders, bold
// text, paragraph breaks. Texts are escaped: backslash and braces, every line
// end (CR LF, a lone CR, a lone LF) as a line break, a tab as a tab, any other
// control character as \'hh, characters outside ASCII as \uN.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class CRtfWriter
{
public:
    struct Cell
    {
        QString text;
        int rightTwips = 0;
        bool wideTop = false, wideBottom = false, wideLeft = false, wideRight = false;
        bool bold = false;
        int align = 0;   // 0 left, 1 centre, 2 right
    };

    // fonts "Arial;Times New Roman;", colours as "r;g;b;r;g;b..." triples.
    CRtfWriter(const QString& fonts, const QString& colours);
    void Row(const std::vector<Cell>& cells);
    void Paragraph();
    // The document, closed.
    QByteArray Finish();

    static QByteArray Escape(const QString& text);

private:
    QByteArray m_out;
};
