#include "tclinekeeper.h"

tcLineKeeper::tcLineKeeper(int aMaxBytes) : maxBytes(aMaxBytes) {}

void tcLineKeeper::setTag(const QRegularExpression& aTag)
{
    tag = aTag;
}

void tcLineKeeper::clearTag()
{
    tag = QRegularExpression();
}

void tcLineKeeper::append(const char* data, int length)
{
    // In pieces no larger than the bound, so a burst never sits whole in
    // memory beside what is kept.
    while (length > 0) {
        const int piece = qMin(length, maxBytes);
        appendPiece(data, piece);
        data += piece;
        length -= piece;
    }
}

QByteArray tcLineKeeper::take()
{
    const QByteArray line = keptBytes;
    clear();
    return line;
}

void tcLineKeeper::clear()
{
    keptBytes.clear();
    tail.clear();
    searchFrom = 0;
    full = false;
}

void tcLineKeeper::appendPiece(const char* data, int length)
{
    if (!full) {
        keptBytes.append(data, length);
        if (keptBytes.size() > maxBytes)
            keepFromLastTag();
        return;
    }
    tail.append(data, length);
    int resume = 0;
    const int found = lastTag(tail, 0, resume);
    if (found >= 0) {
        // A newer tag: the line is kept from it.
        keptBytes = tail.mid(found);
        searchFrom = resume - found;
        tail.clear();
        full = false;
        if (keptBytes.size() > maxBytes)
            keepFromLastTag();
        return;
    }
    tail.remove(0, resume);
    // A tag longer than the bound is no tag the steps could read.
    if (tail.size() > maxBytes)
        tail.remove(0, tail.size() - maxBytes);
}

void tcLineKeeper::keepFromLastTag()
{
    int resume = keptBytes.size();
    const int found = lastTag(keptBytes, searchFrom, resume);
    if (found > 0) {
        keptBytes.remove(0, found);
        resume -= found;
    }
    searchFrom = resume;
    if (keptBytes.size() <= maxBytes)
        return;
    // Still too long after its tag: the bytes past the bound are searched
    // for a newer tag only, from where one could still begin.
    tail = keptBytes.mid(resume);
    if (tail.size() > maxBytes)
        tail.remove(0, tail.size() - maxBytes);
    keptBytes.truncate(maxBytes);
    full = true;
}

int tcLineKeeper::lastTag(const QByteArray& bytes, int from, int& resume) const
{
    resume = bytes.size();
    if (tag.pattern().isEmpty())
        return -1;
    // One character per byte, so that a match's place is the byte's place.
    const QString text = QString::fromLatin1(bytes);
    int last = -1;
    int at = from;
    while (at <= text.size()) {
        const QRegularExpressionMatch match = tag.match(text, at, QRegularExpression::PartialPreferCompleteMatch);
        if (match.hasMatch()) {
            last = match.capturedStart(0);
            at = last + 1;
            continue;
        }
        if (match.hasPartialMatch())
            resume = match.capturedStart(0);
        break;
    }
    return last;
}
