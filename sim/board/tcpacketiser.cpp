/*
 * Draws each piece's size and gap from the seeded generator, so one seed replays the same split.
 */
#include "tcpacketiser.h"

tcPacketiser::tcPacketiser(quint32 seed) : rng(seed) {}

int tcPacketiser::pick(int low, int high)
{
    return low + int(rng() % quint32(high - low + 1));
}

tcPacketiser::tcPiece tcPacketiser::next()
{
    tcPiece piece;
    piece.size = pick(1, cMaxPiece);
    piece.gapMs = pick(0, cMaxGapMs);
    return piece;
}
