#include "tcconsolematchwindow.h"

bool tcConsoleMatchWindow::append(const QByteArray& bytes, const QRegularExpression& expression)
{
    window += decoder.decode(bytes);
    // A soft partial match reports a complete match when there is one, and
    // otherwise the first place where more text could still complete one.
    // Starting there (not cutting the text there) keeps look-behinds and
    // anchors seeing what came before.
    const QRegularExpressionMatch match =
        expression.match(window, searchFrom, QRegularExpression::PartialPreferCompleteMatch);
    if (match.hasMatch())
        return true;
    searchFrom = match.hasPartialMatch() ? match.capturedStart(0) : window.size();
    trim();
    return false;
}

void tcConsoleMatchWindow::reset()
{
    window.clear();
    searchFrom = 0;
    decoder.reset();
}

void tcConsoleMatchWindow::trim()
{
    if (window.size() < 2 * cMaxChars)
        return;
    int drop = window.size() - cMaxChars;
    // Never keep half of a surrogate pair.
    if (window.at(drop).isLowSurrogate())
        ++drop;
    window.remove(0, drop);
    searchFrom = qMax(0, searchFrom - drop);
}
