#include "acquisition/ui/RtfWriter.h"

CRtfWriter::CRtfWriter(const QString& fonts, const QString& colours)
{
    m_out = "{\\rtf1\\ansi\\deff0\n{\\fonttbl";
    int index = 0;
    for (const QString& face : fonts.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_out += "{\\f" + QByteArray::number(index++) + "\\fnil " + Escape(face) + ";}";
    m_out += "}\n{\\colortbl;";
    const QStringList parts = colours.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3)
        m_out += "\\red" + parts[i].toLatin1() + "\\green" + parts[i + 1].toLatin1() + "\\blue" + parts[i + 2].toLatin1() + ";";
    m_out += "}\n\\paperw11906\\paperh16838\\margl1134\\margr1134\\sectd\\f0\\fs18\n";
}

QByteArray CRtfWriter::Escape(const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\r' || u == u'\n') {
            // CR LF, a lone CR and a lone LF each end one line; readers skip
            // raw line ends.
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\'";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + "?";
        }
    }
    return out;
}

void CRtfWriter::Row(const std::vector<Cell>& cells)
{
    m_out += "\\trowd\\trgaph60\n";
    for (const Cell& c : cells) {
        const auto border = [&](const char* side, bool wide) {
            m_out += QByteArray("\\clbrdr") + side + (wide ? "\\brdrth\\brdrw30" : "\\brdrs\\brdrw5");
        };
        border("t", c.wideTop);
        border("l", c.wideLeft);
        border("b", c.wideBottom);
        border("r", c.wideRight);
        m_out += "\\cellx" + QByteArray::number(c.rightTwips) + "\n";
    }
    for (const Cell& c : cells) {
        m_out += "\\pard\\intbl";
        m_out += c.align == 1 ? "\\qc " : c.align == 2 ? "\\qr " : "\\ql ";
        if (c.bold)
            m_out += "{\\b " + Escape(c.text) + "}";
        else
            m_out += Escape(c.text);
        m_out += "\\cell\n";
    }
    m_out += "\\row\n";
}

void CRtfWriter::Paragraph()
{
    m_out += "\\pard\\par\n";
}

QByteArray CRtfWriter::Finish()
{
    return m_out + "}\n";
}
