#pragma once
#include "testfixtureconstants.h"
#include <QMap>
#include <QString>
#include <memory>

class QLockFile;

// The fixture boards' wear, without a widget: the stored tables of
// insertion counts (by board serial number) and of the daughter card last
// seen on each main board, the count of one run's insertion, and the counts
// at which a board is worn out or due for replacement soon.
class tcWearCounter
{
public:
    // A board as the run starts: its serial number, and the count shown for
    // it, which stands when the store has none.
    struct tsBoard
    {
        QString serial;
        int shown = 0;
    };
    struct tsCounted
    {
        int mainBoard = 0;
        int daughterCard = 0;
        bool mainBoardCounted = false;
    };

    // Held while a count reads and writes the store: a lock file beside it,
    // so that two viewers on one store never count over each other.
    class tcLock
    {
    public:
        tcLock();
        ~tcLock();

    private:
        std::unique_ptr<QLockFile> file;
    };

    static int soonPercent(teBoardType board);
    static bool isWorn(int count);
    // Counting warns when a board reaches its replacement-soon count; a check
    // (a board chosen) warns at it or above.
    static bool isDueSoon(teBoardType board, int count, bool atOrAbove);

    // Takes in the tables as stored now (another viewer may have counted).
    void reload();
    // Writes both tables to the store and syncs it.
    void store();

    bool has(const QString& serial) const { return insertions.contains(serial); }
    int count(const QString& serial) const { return insertions.value(serial); }
    QMap<QString, int> insertionTable() const { return insertions; }
    QMap<QString, int> daughterCardTable() const { return lastDaughterCard; }

    // One run's insertion: the daughter card is counted, and the main board
    // too when the daughter card on it is another than last time.
    tsCounted countInsertion(const tsBoard& mainBoard, const tsBoard& daughterCard, int daughterSerial);

private:
    QMap<QString, int> insertions;
    QMap<QString, int> lastDaughterCard;
};
