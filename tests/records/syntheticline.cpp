/*
 * Makes a repeatable set of run records from one seed and writes them out, either through the
 * station's results store or as appended summary files. The constructor does the generating. For
 * each day it makes new boards and runs each one once in the morning, and failed boards come back
 * for afternoon retests. runOf fills each record and failuresOf picks its codes, and both draw
 * from the one generator, so the order of calls decides every value. The finished runs are kept
 * sorted by start time for runs() and both writers.
 */
#include "syntheticline.h"
#include "tcresultsstore.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

const QStringList SyntheticLine::cStations = {"0242AC110002", "0242AC110003", "0242AC110004"};
// Read by the same index as cStations in runOf, so both lists must keep the same length; only the
// first station has a name.
const QStringList SyntheticLine::cStationNames = {"Line 1 bench A", "", ""};
const QStringList SyntheticLine::cParts = {"80-004410", "80-004411"};
const QStringList SyntheticLine::cSections = {"Power Override Test", "HDMI Output", "Boot-up and Login"};

namespace {
// The fixture's own codes with their texts as the steps write them, and
// board codes whose text differs now and then (the first is the usual).
const QStringList cFixtureFailures = {"ERR230-1 Power override not grounded", "ERR250-2 HDMI output error",
                                      "ERR250-4 Captured frame does not match reference image: USB3-1.png"};
const QVector<QStringList> cBoardFailures = {{"ERR260-1 Status LED off", "ERR260-1 Status LED dim"},
                                             {"ERR260-2 USB hub not found"},
                                             {"ERR260-3 Voltage 3V3 low", "ERR260-3 Voltage 3V3 high"}};
// A lost console writes this one code cLostConsoleRepeats times into a run's failures, with no
// other code beside it.
const char* const cLostConsole = "ERR0-1 Timed out waiting for login: (regex: login:)";
constexpr int cLostConsoleRepeats = 4;
// At most this many runs per board: the first run plus up to three retests, since the retest loop
// stops when run reaches this value.
constexpr int cMaxRuns = 4;
// New boards start from 07:00 and retests from 13:00, so on any day the retests come after that
// day's first runs.
const QTime cFirstRuns(7, 0);
const QTime cRetests(13, 0);
}

// Seeding the generator with shape.seed makes every draw, run ids included, repeat for the same
// seed and shape.
SyntheticLine::SyntheticLine(const tsShape& shape) : random(shape.seed)
{
    // Serials count from 1 separately for each part number, so boards of the two parts share
    // serials.
    QHash<QString, int> nextSerial;
    // Counts the retests already placed on each day index, so each retest of a day gets its own
    // 180-second slot after 13:00; day indexes past 399 share the last counter.
    int retestSlot[400] = {};
    for (int d = 0; d < shape.days; ++d) {
        const QDate day = shape.firstDay.addDays(d);
        for (int b = 0; b < shape.newBoardsPerDay; ++b) {
            const QString part = cParts[random.bounded(cParts.size())];
            // The work order joins the part's last two digits with 500 plus the day index divided
            // by ten, so part 80-004410 on day 23 gets "12-10-502".
            const tsBoard board{part, ++nextSerial[part],
                                QString("12-%1-%2").arg(part.right(2)).arg(500 + d / 10)};
            // Boards start 4 minutes apart plus up to 59 seconds, so board 3 starts between
            // 07:12:00 and 07:12:59.
            QDateTime start(day, cFirstRuns.addSecs(b * 240 + random.bounded(60)));
            // 70 in 100 boards pass their first run; a failed one is retested only while it keeps
            // failing, before cMaxRuns runs, and with an 85 in 100 draw each time.
            bool passed = random.bounded(100) < 70;
            all << runOf(board, start, passed);
            // Failed boards come back, sometimes the same day, at any station.
            for (int run = 1; !passed && run < cMaxRuns && random.bounded(100) < 85; ++run) {
                // The first retest falls 0 to 2 days after day d and later ones 1 to 3 days after
                // day d, not after the previous retest, so a later retest can start before an
                // earlier one.
                const int later = d + random.bounded(3) + (run > 1 ? 1 : 0);
                const int slot = retestSlot[std::min(later, 399)]++;
                start = QDateTime(shape.firstDay.addDays(later), cRetests.addSecs(slot * 180 + random.bounded(60)));
                passed = random.bounded(100) < 75;
                all << runOf(board, start, passed);
            }
        }
    }
    // Retests are appended right after their board's first run but happen later, hence the sort;
    // it is stable so runs with equal start times keep their generated order.
    std::stable_sort(all.begin(), all.end(),
                     [](const tcRunRecord& a, const tcRunRecord& b) { return a.startTime < b.startTime; });
}

// Picks the codes of one failed run from a draw of 0 to 9: 0 and 1 give the lost console alone, 2
// to 4 a fixture code then a board code, 5 to 8 a board code alone, and 9 a board code then
// "ERR230-1".
QStringList SyntheticLine::failuresOf()
{
    QStringList failures;
    const int kind = random.bounded(10);
    if (kind < 2) {
        for (int i = 0; i < cLostConsoleRepeats; ++i)
            failures << cLostConsole;
        return failures;
    }
    if (kind < 5)
        failures << cFixtureFailures[random.bounded(cFixtureFailures.size())];
    // Boards that have alternate texts pick one of the alternates (index 1 onward) when the draw
    // of 0 to 3 gives 0.
    const QStringList& board = cBoardFailures[random.bounded(cBoardFailures.size())];
    // The usual text three times in four.
    failures << (board.size() > 1 && random.bounded(4) == 0 ? board[1 + random.bounded(board.size() - 1)] : board[0]);
    if (kind == 9)
        failures << cFixtureFailures[0];
    return failures;
}

tcRunRecord SyntheticLine::runOf(const tsBoard& board, const QDateTime& start, bool passed)
{
    tcRunRecord record;
    // The run id takes its 128 bits from the seeded generator, so unlike QUuid::createUuid it
    // repeats with the seed.
    const quint64 id[2] = {random.generate64(), random.generate64()};
    record.runId = QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(id), sizeof id));
    record.startTime = start;
    // Every run lasts 95 seconds.
    record.endTime = start.addSecs(95);
    tcSessionSnapshot& s = record.session;
    s.testName = "USB 3 Interface Board";
    s.description = "Power IO USB 3.0 HDMI Brevlor";
    s.serialNumber = board.serial;
    s.partNumber = board.part;
    s.revision = "B";
    s.workOrder = board.workOrder;
    // Each run draws its own station, so a board's retests can land at any of the three.
    const int station = random.bounded(cStations.size());
    s.station = cStations[station];
    s.stationName = cStationNames[station];
    s.mainBoardSerial = 1001 + station;
    s.mainBoardPartNumber = "80-001111";
    // Insertion counts go up by one per run for each station, in the order runs are generated;
    // once the constructor sorts the runs, that is not start-time order.
    s.mainBoardInsertions = ++insertions["main" + s.station];
    s.daughterCardSerial = 2001 + station;
    s.daughterCardPartNumber = "80-002222";
    s.daughterCardInsertions = ++insertions["card" + s.station];
    // Left empty here; writeSummaryFolder sets it only on its own copies.
    s.logDirectory = QString();
    // One step per section, numbered 1 to 3, with a value from 500 to 20499 drawn into its fourth
    // field.
    for (int i = 0; i < cSections.size(); ++i)
        record.steps << tcStepRecord{cSections[i], i + 1, 0, 500 + random.bounded(20000), QDateTime()};
    // Only failed runs call failuresOf, so whether a run passed changes the draws of every later
    // run.
    record.failures = passed ? QStringList() : failuresOf();
    record.passed = passed;
    record.scriptVersion = "12";
    return record;
}

// Stores the runs oldest first. At the first run not stored, it copies the store's lastError into
// error and stops, and the earlier runs stay in the file.
bool SyntheticLine::writeResultsFile(const QString& file, QString* error) const
{
    tcResultsStore store(file);
    for (const tcRunRecord& record : all) {
        if (store.store(record) != tcResultsStore::eStored) {
            *error = store.lastError();
            return false;
        }
    }
    return true;
}

bool SyntheticLine::writeSummaryFolder(const QString& folder, QString* error) const
{
    // Taking each record by value keeps runs() unchanged; each run goes under "WO <work order>/"
    // in folder, where nameFiles names its summary file.
    for (tcRunRecord record : all) {
        record.session.logDirectory = folder + "/WO " + record.session.workOrder + "/";
        record.nameFiles({"Connection", "Console", "USB3"});
        QDir().mkpath(record.session.logDirectory);
        QFile file(record.summaryFile);
        // Append mode means a second call on the same folder writes every run's summary again.
        if (!file.open(QIODevice::Append) || file.write(record.summaryRecord().toUtf8()) < 0) {
            *error = "cannot append to " + record.summaryFile;
            return false;
        }
    }
    return true;
}
