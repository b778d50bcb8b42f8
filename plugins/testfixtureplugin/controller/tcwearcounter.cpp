#include "tcwearcounter.h"
#include "settingskeys.h"
#include "tcrunrecord.h"
#include "tcsettings.h"
#include <QDebug>
#include <QLockFile>
#include <cmath>
#include <limits>

namespace {
using namespace tnSettingsKeys;
constexpr int cMainBoardSoonPercent = 90;
constexpr int cDaughterCardSoonPercent = 75;
// The replacement-soon count is the percentage of the maximum.
constexpr int cInsertionsPerPercent = cMaxFixtureInsertions / 100;
constexpr int cNoDaughterCard = -1;
// Not "<store>.lock": the settings store takes that one itself while it syncs.
const char* const cLockSuffix = ".wear-lock";
// Another viewer holds the lock only for its own count.
constexpr int cLockWaitMs = 10000;
const char* const cLockWarning = "Counting without the wear lock:";
const char* const cStoreWarning = "Insertion counts could not be written to";

// A stored count or serial number. The store is outside input: a value that
// is not a number reads as 0, and one too large for an int is held at the
// largest int, so a worn board never comes back as a new one.
int storedInteger(const QVariant& value)
{
    constexpr double cLowest = std::numeric_limits<int>::min();
    constexpr double cHighest = std::numeric_limits<int>::max();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || std::isnan(number))
        return 0;
    return int(qBound(cLowest, std::trunc(number), cHighest));
}

void readTable(const QVariant& stored, QMap<QString, int>& table)
{
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        table.insert(it.key(), storedInteger(it.value()));
}

QVariantMap tableToVariant(const QMap<QString, int>& table)
{
    QVariantMap map;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

tcWearCounter::tcLock::tcLock()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    const QString lockName = store->fileName() + cLockSuffix;
    file.reset(new QLockFile(lockName));
    if (!file->tryLock(cLockWaitMs))
        qWarning() << cLockWarning << lockName << file->error();
    store->sync();
}

tcWearCounter::tcLock::~tcLock() = default;

int tcWearCounter::soonPercent(teBoardType board)
{
    return board == eMainBoard ? cMainBoardSoonPercent : cDaughterCardSoonPercent;
}

bool tcWearCounter::isWorn(int count)
{
    return count >= cMaxFixtureInsertions;
}

bool tcWearCounter::isDueSoon(teBoardType board, int count, bool atOrAbove)
{
    const int soonCount = soonPercent(board) * cInsertionsPerPercent;
    return atOrAbove ? count >= soonCount : count == soonCount;
}

void tcWearCounter::reload()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    readTable(store->value(cInsertionsKey), insertions);
    readTable(store->value(cDaughterCardsKey), lastDaughterCard);
    store->endGroup();
}

void tcWearCounter::store()
{
    QSharedPointer<tcSettings> settings = tcSettings::getSettings();
    settings->beginGroup(cGroup);
    settings->setValue(cInsertionsKey, tableToVariant(insertions));
    settings->setValue(cDaughterCardsKey, tableToVariant(lastDaughterCard));
    settings->endGroup();
    // A host that is killed never destroys the panel: keep the shift's
    // counts on disk now rather than at shut-down.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qWarning() << cStoreWarning << settings->fileName();
}

tcWearCounter::tsCounted tcWearCounter::countInsertion(const tsBoard& mainBoard, const tsBoard& daughterCard,
                                                       int daughterSerial)
{
    // Both counts start from the table as it was: a main board and a
    // daughter card that share a serial number share one entry.
    tsCounted counted;
    counted.mainBoard = insertions.value(mainBoard.serial, mainBoard.shown);
    counted.daughterCard = insertions.value(daughterCard.serial, daughterCard.shown) + 1;
    const int lastCard = lastDaughterCard.value(mainBoard.serial, cNoDaughterCard);
    if (daughterSerial != lastCard) {
        ++counted.mainBoard;
        counted.mainBoardCounted = true;
        insertions.insert(mainBoard.serial, counted.mainBoard);
    }
    insertions.insert(daughterCard.serial, counted.daughterCard);
    lastDaughterCard.insert(mainBoard.serial, daughterSerial);
    return counted;
}
