#pragma once
#include "testfixtureconstants.h"
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QLockFile;

// The fixture boards' wear, without a widget: the stored tables of
// insertion counts (by board serial number) and of the daughter card last
// seen on each main board, the count of one run's insertion, and the counts
// at which a board is worn out or due for replacement soon.
//
// Several viewers may share one store. Whatever decides on a stored count
// (the pre-run check, a run's count) reads it under the store's lock (tcLock)
// and never shows anything while holding it; a count writes back only the
// entries it counted.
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

    // Why the lock could not be had: the station that holds it, as its lock
    // file names it, or no station at all when the lock cannot be made here.
    struct tsHolder
    {
        bool held = true;
        bool known = false;
        QString hostName;
        qint64 processId = 0;
        QString application;
    };

    enum teOutcome
    {
        eCounted, // counted and stored
        eWorn,    // a board is at its limit: nothing counted
        eBusy,    // the lock could not be had: nothing read or counted
        eGivenUp  // the wait for the lock was given up: nothing read or counted
    };

    struct tsCounted
    {
        teOutcome outcome = eBusy;
        // The counts after the insertion, or as stored when it was refused.
        int mainBoard = 0;
        int daughterCard = 0;
        bool mainBoardCounted = false;
        teBoardType wornBoard = eMainBoard;
        tsHolder holder;
    };

    // One board's count as stored, read under the lock.
    struct tsStored
    {
        bool read = false;
        int count = 0;
        tsHolder holder;
    };

    // How long a count or a check waits for another viewer's count.
    static constexpr int cLockWaitMs = 5000;
    // Asked after each slice of a wait for the lock: true gives the wait up.
    using tGiveUp = std::function<bool()>;

    // The lock of the store: beside it when the store is a file, in the
    // application's data folder when it is not (a registry). A missing
    // folder is made. Taking it waits in short slices that keep the event
    // loop going (user input waits until after), so a viewer stays
    // responsive while another one counts.
    class tcLock
    {
    public:
        explicit tcLock(int waitMs = cLockWaitMs, const tGiveUp& giveUp = tGiveUp());
        ~tcLock();
        tcLock(const tcLock&) = delete;
        tcLock& operator=(const tcLock&) = delete;

        bool isLocked() const { return locked; }
        bool wasGivenUp() const { return givenUp; }
        // Who holds it, when it could not be had.
        tsHolder holder() const;
        static QString fileName();

    private:
        std::unique_ptr<QLockFile> file;
        bool locked = false;
        bool givenUp = false;
    };

    static int soonPercent(teBoardType board);
    static bool isWorn(int count);
    // Counting warns when a board reaches its replacement-soon count; a check
    // (a board chosen) warns at it or above.
    static bool isDueSoon(teBoardType board, int count, bool atOrAbove);

    // Takes in the tables as stored now, to show a board's count. Nothing is
    // decided on them: the check and the count read the store again.
    void reload();

    bool has(const QString& serial) const { return insertions.contains(serial); }
    int count(const QString& serial) const { return insertions.value(serial); }
    QMap<QString, int> insertionTable() const { return insertions; }
    QMap<QString, int> daughterCardTable() const { return lastDaughterCard; }

    // The pre-run check's read: the board's stored count, under the lock.
    tsStored storedCount(const tsBoard& board, int waitMs = cLockWaitMs);

    // One run's insertion, under the lock: the daughter card is counted, and
    // the main board too when the daughter card on it is another than last
    // time. Refused when either board is at its limit in the store.
    tsCounted countInsertion(const tsBoard& mainBoard, const tsBoard& daughterCard, int daughterSerial,
                             int waitMs = cLockWaitMs, const tGiveUp& giveUp = tGiveUp());

private:
    static tsCounted countIn(QVariantMap& counts, QVariantMap& cards, const tsBoard& mainBoard,
                             const tsBoard& daughterCard, int daughterSerial);
    void keep(const QVariantMap& counts, const QVariantMap& cards);

    QMap<QString, int> insertions;
    QMap<QString, int> lastDaughterCard;
};
