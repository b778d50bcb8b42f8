/*
 * Recognises operator badge scans: isBadge and idOf work on the "OP:" prefix, isValidId applies a
 * fully anchored pattern, and takesKeyText lets the grabber keep badge characters that the label
 * pattern refuses.
 */
#include "tnoperatorbadge.h"
#include <QRegularExpression>

namespace tnOperatorBadge {
const char* const cPrefix = "OP:";

namespace {
// Anchored at both ends: a '$' would let a line end through.
const QRegularExpression cIdPattern(
    QRegularExpression::anchoredPattern(QString("[A-Za-z0-9._-]{1,%1}").arg(cMaxIdLength)));
const QChar cPrefixEnd(':');

bool isPrintable(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}
} // namespace

bool isBadge(const QString& scan)
{
    return scan.startsWith(QLatin1String(cPrefix));
}

bool isValidId(const QString& id)
{
    return cIdPattern.match(id).hasMatch();
}

QString idOf(const QString& scan)
{
    return isBadge(scan) ? scan.mid(int(qstrlen(cPrefix))) : QString();
}

bool takesKeyText(const QString& collected, const QString& keyText)
{
    if (keyText.isEmpty())
        return false;
    if (isBadge(collected))
        return isPrintable(keyText);
    // Before the prefix is complete only the ':' that makes exactly "OP:" is taken: "OP" plus ":"
    // is, "X" plus ":" is not.
    return keyText == cPrefixEnd && collected + keyText == QLatin1String(cPrefix);
}
} // namespace tnOperatorBadge
