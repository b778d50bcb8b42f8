#pragma once
#include <QtGlobal>
#include <random>

// How a USB serial adapter hands a board's output to the host: in pieces of
// 1 to 64 bytes (its packet size), each after up to 16 ms (its latency
// timer). Seeded, so a run that shows a fault can be played again.
class tcPacketiser
{
public:
    static constexpr int cMaxPiece = 64;
    static constexpr int cMaxGapMs = 16;

    struct tcPiece
    {
        int size = 1;   // at most this many bytes go out in the piece
        int gapMs = 0;  // waited before the piece goes out
    };

    explicit tcPacketiser(quint32 seed);
    tcPiece next();

private:
    int pick(int low, int high);

    // mt19937's sequence is the same on every platform; the distributions of
    // the standard library are not, so the draws are mapped by hand.
    std::mt19937 rng;
};
