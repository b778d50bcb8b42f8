/*
 * Turns outside text into forms that cannot break a report's lines or markup: visible replaces
 * control and line-breaking characters with backslash escapes, html escapes that result for HTML,
 * and csvField guards a spreadsheet cell against formula starts and quotes it when it must.
 */
#include "tcreportescape.h"
#include <QRegularExpression>

namespace tnReportEscape {
namespace {
bool breaksLines(char16_t c)
{
    // C0 controls, DEL, C1 controls, the Unicode line and paragraph separators, and the two
    // further listed code points.
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || c == 0xfdd0
           || c == 0xfdd1;
}

QString visibleChar(char16_t c)
{
    switch (c) {
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (c < 0x100)
        return QString("\\x%1").arg(uint(c), 2, 16, QChar('0'));
    return QString("\\u%1").arg(uint(c), 4, 16, QChar('0'));
}

const QString cFormulaStarts = "=+-@\t\r";
const char* const cPlainTextMark = "'";
} // namespace

QString visible(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (breaksLines(c.unicode()))
            out += visibleChar(c.unicode());
        else
            out += c;
    }
    return out;
}

QString html(const QString& text)
{
    return visible(text).toHtmlEscaped();
}

QString csvField(const QString& text)
{
    static const QRegularExpression needsQuotes("[,\"\r\n]");
    QString field = text;
    // The apostrophe goes in before the quoting test, so "=1,2" becomes "'=1,2" and then, for its
    // comma, is quoted as well.
    if (!field.isEmpty() && cFormulaStarts.contains(field.at(0)))
        field.prepend(cPlainTextMark);
    if (!needsQuotes.match(field).hasMatch())
        return field;
    return "\"" + field.replace("\"", "\"\"") + "\"";
}
} // namespace tnReportEscape
