#include "tcpanewriter.h"
#include "testfixtureconstants.h"
#include <QTextBlock>
#include <QTextDocument>

namespace {
const QChar cLineFeed = QLatin1Char('\n');
const QChar cCarriageReturn = QLatin1Char('\r');
// Laying text out may take at most 1/20 of the thread.
constexpr qint64 cCostFactor = 20;
constexpr qint64 cNsPerMs = 1000000;
} // namespace

tcPaneWriter::tcPaneWriter(QTextDocument* doc, teLineEnds ends) : document(doc), cursor(doc), lineEnds(ends)
{
    // A log pane is never edited back: an undo history would only grow.
    document->setUndoRedoEnabled(false);
    flushTimer.setSingleShot(true);
    flushTimer.callOnTimeout([this] { insertSlice(); });
}

QString tcPaneWriter::append(const QString& text, const QTextCharFormat& format)
{
    return append(QVector<tSegment>{{text, format}});
}

QString tcPaneWriter::append(const QVector<tSegment>& segments)
{
    QVector<tSegment> plain;
    plain.reserve(segments.size());
    QString added;
    for (const tSegment& segment : segments) {
        const QString text = takePlainText(segment.text);
        if (!text.isEmpty())
            plain.append({text, segment.format});
        added += text;
    }
    if (plain.isEmpty())
        return added;
    if (coalesceMs <= 0) {
        insert(plain);
        return added;
    }
    queued += plain;
    // A slice still to come sets its own time.
    if (flushTimer.isActive())
        return added;
    const int waitMs = nextInsertInMs();
    if (waitMs <= 0)
        insertSlice();
    else
        flushTimer.start(waitMs);
    return added;
}

void tcPaneWriter::setCoalescing(int intervalMs)
{
    coalesceMs = intervalMs;
    if (coalesceMs <= 0)
        flush();
}

void tcPaneWriter::flush()
{
    flushTimer.stop();
    if (queued.isEmpty())
        return;
    const QVector<tSegment> segments = queued;
    queued.clear();
    insert(segments);
}

void tcPaneWriter::insertSlice()
{
    flushTimer.stop();
    if (queued.isEmpty())
        return;
    insert(takeSlice());
    if (!queued.isEmpty())
        flushTimer.start(int(qMax(qint64(1), (lastInsertCostNs + cNsPerMs - 1) / cNsPerMs)));
}

QVector<tcPaneWriter::tSegment> tcPaneWriter::takeSlice()
{
    QVector<tSegment> slice;
    int room = cMaxSliceChars;
    int taken = 0;
    for (; taken < queued.size() && room > 0; ++taken) {
        tSegment& segment = queued[taken];
        if (segment.text.size() <= room) {
            room -= segment.text.size();
            slice.append(segment);
            continue;
        }
        // The rest of the segment waits for the next slice; a surrogate
        // pair stays whole.
        int cut = room;
        if (segment.text.at(cut - 1).isHighSurrogate())
            cut = cut > 1 ? cut - 1 : cut + 1;
        slice.append({segment.text.left(cut), segment.format});
        segment.text.remove(0, cut);
        break;
    }
    queued.remove(0, taken);
    return slice;
}

QString tcPaneWriter::text() const
{
    if (!keepsText)
        return QString();
    return pendingCarriageReturn ? plainText + cLineFeed : plainText;
}

void tcPaneWriter::clear()
{
    flushTimer.stop();
    queued.clear();
    plainText.clear();
    pendingCarriageReturn = false;
    blockChars = 0;
    document->clear();
    cursor = QTextCursor(document);
}

QString tcPaneWriter::takePlainText(const QString& text)
{
    // A document turns a line feed, a carriage return, a carriage return and
    // line feed, and a paragraph separator or frame mark into one paragraph
    // break, and shows a line separator as a line feed and a no-break space
    // as a space. Only the writer's own line ends may break a line; every
    // other such character goes in in its visible form. A carriage return at
    // the end waits for the next append, which may open with its line feed.
    QString plain;
    plain.reserve(text.size() + 1);
    int i = 0;
    if (pendingCarriageReturn && !text.isEmpty()) {
        pendingCarriageReturn = false;
        plain += cLineFeed;
        if (text.at(0) == cLineFeed)
            i = 1;
    }
    const bool console = lineEnds == eConsoleLineEnds;
    // Runs of characters kept as they are go in whole.
    const QChar* const chars = text.constData();
    const int size = text.size();
    int runStart = i;
    for (; i < size; ++i) {
        const QChar ch = chars[i];
        const bool printableAscii = ch.unicode() >= 0x20 && ch.unicode() < 0x7f;
        if (printableAscii || ch == cLineFeed)
            continue;
        const bool consoleReturn = ch == cCarriageReturn && console;
        if (!consoleReturn && !breaksLine(ch) && ch != QChar::Nbsp)
            continue;
        plain.append(chars + runStart, i - runStart);
        runStart = i + 1;
        if (consoleReturn) {
            if (i + 1 == size) {
                pendingCarriageReturn = true;
                break;
            }
            if (chars[i + 1] == cLineFeed)
                runStart = ++i + 1;
            plain += cLineFeed;
        } else if (breaksLine(ch)) {
            plain += visibleChar(ch);
        } else {
            plain += QLatin1Char(' ');
        }
    }
    plain.append(chars + runStart, size - runStart);
    if (keepsText)
        plainText += plain;
    return plain;
}

QString tcPaneWriter::withSoftBreaks(const QString& plain)
{
    QString shown;
    shown.reserve(plain.size() + plain.size() / cMaxBlockChars + 1);
    int from = 0;
    // The next line feed from `from` on, or the text's end when none is
    // left; searched once per line, not once per piece of a long line.
    int lineEnd = -1;
    while (from < plain.size()) {
        if (lineEnd < from) {
            lineEnd = plain.indexOf(cLineFeed, from);
            if (lineEnd < 0)
                lineEnd = plain.size();
        }
        int room = cMaxBlockChars - blockChars;
        if (lineEnd - from <= room) {
            shown += plain.midRef(from, lineEnd - from);
            blockChars += lineEnd - from;
            if (lineEnd == plain.size())
                break;
            shown += cLineFeed;
            blockChars = 0;
            from = lineEnd + 1;
            continue;
        }
        // Never split a surrogate pair.
        if (room > 0 && plain.at(from + room).isLowSurrogate())
            --room;
        shown += plain.midRef(from, room);
        shown += cLineFeed;
        blockChars = 0;
        from += room;
    }
    return shown;
}

void tcPaneWriter::insert(const QVector<tSegment>& segments)
{
    QElapsedTimer cost;
    cost.start();
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const tSegment& segment : segments)
        cursor.insertText(withSoftBreaks(segment.text), segment.format);
    cursor.endEditBlock();
    dropOldestShown();
    if (afterInsert)
        afterInsert();
    lastInsertCostNs = cost.nsecsElapsed();
    sinceInsert.start();
}

void tcPaneWriter::dropOldestShown()
{
    if (shownLimit <= 0 || document->characterCount() <= shownLimit)
        return;
    // Down to three quarters, so the cut is made once per quarter of the
    // limit and not for every append; at a paragraph's start, so no line
    // shows cut in half (paragraphs are short: see cMaxBlockChars).
    const int keep = shownLimit - shownLimit / 4;
    const QTextBlock first = document->findBlock(document->characterCount() - keep);
    if (!first.isValid() || first.position() == 0)
        return;
    QTextCursor cut(document);
    cut.setPosition(first.position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

int tcPaneWriter::nextInsertInMs() const
{
    if (!sinceInsert.isValid())
        return 0;
    const qint64 gapNs = qMax(qint64(coalesceMs) * cNsPerMs, cCostFactor * lastInsertCostNs);
    const qint64 leftNs = gapNs - sinceInsert.nsecsElapsed();
    return leftNs <= 0 ? 0 : int((leftNs + cNsPerMs - 1) / cNsPerMs);
}
