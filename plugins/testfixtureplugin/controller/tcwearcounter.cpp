#include "tcwearcounter.h"
#include "settingskeys.h"
#include "steps/tcteststep.h"
#include "tcrunrecord.h"
#include "tcsettings.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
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
// The lock of a store that is not a file, in the application's data folder.
const char* const cDataFolderLock = "/settings.wear-lock";
const char* const cLockWarning = "The wear lock could not be had:";
const char* const cStoreWarning = "Insertion counts could not be written to";
const char* const cStampWarning = "The settings file's time could not be set:";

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

QMap<QString, int> integerTable(const QVariantMap& map)
{
    QMap<QString, int> table;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        table.insert(it.key(), storedInteger(it.value()));
    return table;
}

// Whether the store is a file, which its lock can sit beside. Where the
// platform keeps its own settings in the registry, its native store is not.
bool isFileStore(const QSettings& store)
{
#ifdef Q_OS_WIN
    const QSettings::Format format = store.format();
    if (format == QSettings::NativeFormat || format == QSettings::Registry32Format
        || format == QSettings::Registry64Format)
        return false;
#endif
    return !store.fileName().isEmpty();
}

// A board's count in the stored table, or the one shown when it has none.
int countOf(const QVariantMap& counts, const tcWearCounter::tsBoard& board)
{
    return counts.contains(board.serial) ? storedInteger(counts.value(board.serial)) : board.shown;
}

// The store reads its file again only when the file's size or its time, to
// the millisecond, has changed; the tables keep their size as they count.
// Another station's write within the millisecond of this station's last
// read would go unseen, and this station would count on an older table and
// write it back. So the file gets a time of its own before every read under
// the lock.
void stampNewTime()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    if (!isFileStore(*store))
        return;
    QFile file(store->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QDateTime last = QFileInfo(file).lastModified();
    if (!file.setFileTime(qMax(QDateTime::currentDateTime(), last.addMSecs(1)), QFileDevice::FileModificationTime))
        qWarning() << cStampWarning << file.fileName() << file.errorString();
}

QVariantMap storedTable(const char* key)
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    const QVariantMap table = store->value(key).toMap();
    store->endGroup();
    return table;
}

// The tables as read under the lock, with this count's entries changed:
// entries that another viewer counted since this one last read stay as
// they are on disk.
void writeTables(const QVariantMap& counts, const QVariantMap& cards)
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    store->setValue(cInsertionsKey, counts);
    store->setValue(cDaughterCardsKey, cards);
    store->endGroup();
    // A host that is killed never destroys the panel: keep the shift's
    // counts on disk now rather than at shut-down.
    store->sync();
    if (store->status() != QSettings::NoError)
        qWarning() << cStoreWarning << store->fileName();
}

// One slice of the wait for the lock, as a waiting step's slice, but with
// the operator's input held back until the wait is over: a click must not
// start a second check or run from inside this one.
void waitSlice()
{
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(tcTestStep::cSliceMs);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}
} // namespace

tcWearCounter::tcLock::tcLock(int waitMs, const tGiveUp& giveUp)
{
    const QString name = fileName();
    // A new station has no folder for its store yet: the lock's folder is
    // made here, so that it is never taken for a lock another station holds.
    QDir().mkpath(QFileInfo(name).absolutePath());
    file = std::make_unique<QLockFile>(name);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        locked = file->tryLock(0);
        if (locked || file->error() != QLockFile::LockFailedError || waited.hasExpired(waitMs))
            break;
        waitSlice();
        if (giveUp && giveUp()) {
            givenUp = true;
            return;
        }
    }
    if (!locked) {
        qWarning() << cLockWarning << name << file->error();
        return;
    }
    // Take in what other viewers have written since this one last read.
    stampNewTime();
    tcSettings::getSettings()->sync();
}

tcWearCounter::tcLock::~tcLock() = default;

tcWearCounter::tsHolder tcWearCounter::tcLock::holder() const
{
    tsHolder holder;
    holder.held = file->error() == QLockFile::LockFailedError;
    if (holder.held)
        holder.known = file->getLockInfo(&holder.processId, &holder.hostName, &holder.application);
    return holder;
}

QString tcWearCounter::tcLock::fileName()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    if (isFileStore(*store))
        return store->fileName() + cLockSuffix;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + cDataFolderLock;
}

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
    tcSettings::getSettings()->sync();
    keep(storedTable(cInsertionsKey), storedTable(cDaughterCardsKey));
}

tcWearCounter::tsStored tcWearCounter::storedCount(const tsBoard& board, int waitMs)
{
    tsStored stored;
    const tcLock lock(waitMs);
    if (!lock.isLocked()) {
        stored.holder = lock.holder();
        return stored;
    }
    const QVariantMap counts = storedTable(cInsertionsKey);
    stored.read = true;
    stored.count = countOf(counts, board);
    keep(counts, storedTable(cDaughterCardsKey));
    return stored;
}

tcWearCounter::tsCounted tcWearCounter::countInsertion(const tsBoard& mainBoard, const tsBoard& daughterCard,
                                                       int daughterSerial, int waitMs, const tGiveUp& giveUp)
{
    const tcLock lock(waitMs, giveUp);
    if (!lock.isLocked()) {
        tsCounted busy;
        busy.outcome = lock.wasGivenUp() ? eGivenUp : eBusy;
        busy.holder = lock.holder();
        return busy;
    }
    QVariantMap counts = storedTable(cInsertionsKey);
    QVariantMap cards = storedTable(cDaughterCardsKey);
    const tsCounted counted = countIn(counts, cards, mainBoard, daughterCard, daughterSerial);
    if (counted.outcome == eCounted)
        writeTables(counts, cards);
    keep(counts, cards);
    return counted;
}

tcWearCounter::tsCounted tcWearCounter::countIn(QVariantMap& counts, QVariantMap& cards, const tsBoard& mainBoard,
                                                const tsBoard& daughterCard, int daughterSerial)
{
    // Both counts start from the table as it was: a main board and a
    // daughter card that share a serial number share one entry.
    tsCounted counted;
    counted.mainBoard = countOf(counts, mainBoard);
    counted.daughterCard = countOf(counts, daughterCard);
    // The pre-run check may have passed before another viewer's count
    // took a board to its limit.
    if (isWorn(counted.mainBoard) || isWorn(counted.daughterCard)) {
        counted.outcome = eWorn;
        counted.wornBoard = isWorn(counted.mainBoard) ? eMainBoard : eDaughterCard;
        return counted;
    }
    const int lastCard = cards.contains(mainBoard.serial) ? storedInteger(cards.value(mainBoard.serial))
                                                          : cNoDaughterCard;
    if (daughterSerial != lastCard) {
        ++counted.mainBoard;
        counted.mainBoardCounted = true;
        counts.insert(mainBoard.serial, counted.mainBoard);
    }
    ++counted.daughterCard;
    counts.insert(daughterCard.serial, counted.daughterCard);
    cards.insert(mainBoard.serial, daughterSerial);
    counted.outcome = eCounted;
    return counted;
}

void tcWearCounter::keep(const QVariantMap& counts, const QVariantMap& cards)
{
    insertions = integerTable(counts);
    lastDaughterCard = integerTable(cards);
}
