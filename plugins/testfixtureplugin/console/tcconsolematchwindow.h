#pragma once
#include "tcconsoledecoder.h"
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// The console text that a chunk-mode wait has seen since it began to
// listen, so that a pattern cut across reads still matches on the read
// that completes it. Only the part where a match could still begin is
// searched again, so a read costs the same however long the wait has
// listened; the text kept is bounded.
class tcConsoleMatchWindow
{
public:
    // At least this much of the latest text is kept; it is trimmed back to
    // this once it has grown to twice as much, so trimming stays rare.
    static constexpr int cMaxChars = 64 * 1024;

    // Adds one read; true when the expression matches the text seen so far.
    bool append(const QByteArray& bytes, const QRegularExpression& expression);
    // The text seen since the last reset (bounded as above).
    QString text() const { return window; }
    // Forgets the text and any character cut at the end of the last read.
    void reset();

private:
    void trim();

    tcConsoleDecoder decoder;
    QString window;
    // Where a match can still begin: earlier starts failed for good.
    int searchFrom = 0;
};
