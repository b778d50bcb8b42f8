/*
 * Gives the text shown beside a failure code. The fixture table's own text is used, with each %1
 * and %2 shown as an ellipsis. Codes without such a text get the detail that seen() counted most
 * often after the code.
 */
#include "tccodecatalogue.h"
#include "errorcodes.h"

namespace {
const char* const cDetails = "\u2026";

QString ownText(const QString& code)
{
    for (const tcErrorCode& entry : errorCodeTable) {
        if (code == QLatin1String(entry.code))
            return QString(entry.text).replace("%1", cDetails).replace("%2", cDetails);
    }
    return QString();
}
} // namespace

void tcCodeCatalogue::seen(const QString& code, const QString& failure, int times)
{
    // With code "E7" and failure "E7 open circuit", the count for "open circuit" grows. A failure
    // with nothing after its code is not counted.
    QString rest = failure.startsWith(code) ? failure.mid(code.size()) : failure;
    rest = rest.trimmed();
    if (!rest.isEmpty())
        counts[code][rest] += times;
}

QString tcCodeCatalogue::text(const QString& code) const
{
    const QString own = ownText(code);
    // A code whose whole text is the details (a typed cancel reason) shows
    // what was typed most often.
    if (!own.isEmpty() && own != cDetails)
        return own;
    QString best;
    int most = 0;
    const QHash<QString, int> texts = counts.value(code);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // On a tie, the text whose UTF-8 bytes sort first wins. A code with no counts yields an
        // empty text.
        if (it.value() > most || (it.value() == most && it.key().toUtf8() < best.toUtf8())) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}
