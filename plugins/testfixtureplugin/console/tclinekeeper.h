#pragma once
#include <QByteArray>
#include <QRegularExpression>

// The unfinished console line that the steps will be handed, within a bound.
// A line that fits is kept whole. A longer one is kept from the last place
// where the tag begins (the tag of the test script's tagged lines), at most
// the bound from there: a report that follows any amount of text on one line
// still reaches the steps whole enough to read its fields. Without a tag, or
// with none seen, the line's start is kept.
//
// Past the bound only the bytes where a tag could still begin are held, so
// the memory stays within about twice the bound however long the line grows.
class tcLineKeeper
{
public:
    explicit tcLineKeeper(int maxBytes);

    // The tag to keep a long line from; an empty pattern keeps the start.
    void setTag(const QRegularExpression& tag);
    void clearTag();

    void append(const char* data, int length);
    // What was kept of the line, which is forgotten.
    QByteArray take();
    void clear();

    const QByteArray& kept() const { return keptBytes; }
    // Every byte held: the kept line and the tail searched for a tag.
    int heldBytes() const { return keptBytes.size() + tail.size(); }

private:
    void appendPiece(const char* data, int length);
    // Moves the kept line to its last tag when it outgrew the bound, and
    // cuts it back to the bound.
    void keepFromLastTag();
    // The start of the last whole tag at or after from (-1: none); resume
    // is where a tag cut off by the end of the bytes could begin.
    int lastTag(const QByteArray& bytes, int from, int& resume) const;

    const int maxBytes;
    QRegularExpression tag;
    QByteArray keptBytes;
    // Where a tag in the kept line may still begin: earlier starts failed.
    int searchFrom = 0;
    // The kept line reached the bound: newer bytes go to the tail.
    bool full = false;
    // Bytes past a full kept line, from where a tag could still begin.
    QByteArray tail;
};
