// The report over a synthetic month of a line, read from a station's
// results file, from the folder of summary files and from the line's server
// (set up by its tool, filled by the station's forwarder), against figures this test works out
// from the generated runs by itself.
#include "pgserver.h"
#include "syntheticline.h"
#include "tcreportsource.h"
#include "tcresultsforwarder.h"
#include "tcresultsreport.h"
#include "tcresultsserver.h"
#include <QMap>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

// Registering the filter type lets figures_data and sectionTimes_data carry a tcReportFilter as a
// data column and lets QFETCH read it back.
Q_DECLARE_METATYPE(tcReportFilter)

namespace {
// Both initTestCase and sameSeedSameLine build a line from this seed with the same shape, so the
// second build has to match the first run for run.
constexpr quint32 cSeed = 7;
// This is the time in milliseconds, two minutes, that initTestCase keeps polling for the forwarded
// runs to reach the server.
constexpr int cArrivalMs = 120000;
const char* const cDatabase = "fixture_report_line";
// The value picks which store compute opens; data rows carry it as a plain int and cast it back.
enum teSource { eResultsFile, eSummaryFolder, eServer };

using tBoard = QPair<QString, qint64>;
// These are the five figures of one yield row, and operator== lets whole maps of them be compared
// at once.
struct tsGroup
{
    int runs = 0;
    int boards = 0;
    // firstPass counts boards whose first counted run passed, and finalPass counts boards whose
    // last counted run passed.
    int firstPass = 0;
    int finalPass = 0;
    // retestRuns is the number of runs beyond the first for each board, summed over the group.
    int retestRuns = 0;
    bool operator==(const tsGroup& o) const
    {
        return runs == o.runs && boards == o.boards && firstPass == o.firstPass && finalPass == o.finalPass
               && retestRuns == o.retestRuns;
    }
};
using tGroups = QMap<QString, tsGroup>;

// What the report must say, from the runs alone.
struct tsTruth
{
    // The index order matches the rows array in figures, so groups[g] is checked against the g-th
    // report list.
    tGroups groups[4];  // day, work order, station, part number
    tsGroup total;
    QMap<QString, int> pareto;  // failed runs per code
    QMap<tBoard, int> retested;  // runs of each board run more than once
    // selectedRuns and failedRuns are counted per run the filter selects, not per board.
    int selectedRuns = 0;
    int failedRuns = 0;
};

// An ISO date such as "2026-11-09" sorts as text in date order, which lets selects compare days as
// strings.
QString dayOf(const tcRunRecord& r)
{
    return r.startTime.date().toString(Qt::ISODate);
}

// The summary files keep no station names: from them every station is its
// address.
QString stationOf(const tcRunRecord& r, bool namesKept)
{
    // For example, a run with a station name reports that name from the results file, and its
    // address from the summary files.
    return namesKept && !r.session.stationName.isEmpty() ? r.session.stationName : r.session.station;
}

// An empty filter field places no limit. Both day bounds are inclusive. A station matches by
// address on every source, but by name only where names are kept.
bool selects(const tcReportFilter& f, const tcRunRecord& r, bool namesKept = true)
{
    const QString day = dayOf(r);
    return (f.from.isEmpty() || day >= f.from) && (f.to.isEmpty() || day <= f.to)
           && (f.station.isEmpty() || f.station == r.session.station
               || (namesKept && f.station == r.session.stationName))
           && (f.workOrder.isEmpty() || f.workOrder == r.session.workOrder)
           && (f.partNumber.isEmpty() || f.partNumber == r.session.partNumber);
}

// The truth is worked out in two passes. Run figures and the pareto come from each selected run.
// Group figures come from each board whose first run is selected, and that board's later runs are
// counted even if they fall outside the filter's station, part or start day.
tsTruth truthOf(const QVector<tcRunRecord>& runs, const tcReportFilter& filter, bool namesKept = true)
{
    tsTruth truth;
    QMap<tBoard, QVector<const tcRunRecord*>> boards;
    for (const tcRunRecord& r : runs) {
        // Runs after the end day never join a board. With "to" set to 2026-11-20, a board retested
        // on the 21st ends at its last run on or before the 20th, and that run decides finalPass.
        if (!filter.to.isEmpty() && dayOf(r) > filter.to)
            continue;
        // first() and last() below are taken as the board's first and final runs, so the figures
        // rely on the order runs have in the vector.
        boards[{r.session.partNumber, r.session.serialNumber}] << &r;
        if (!selects(filter, r, namesKept))
            continue;
        ++truth.selectedRuns;
        if (r.passed)
            continue;
        ++truth.failedRuns;
        // Duplicate codes are removed, so each code counts once per failed run. The pareto counts
        // runs, not failures.
        QStringList codes = r.failureCodeList();
        codes.removeDuplicates();
        for (const QString& code : codes)
            ++truth.pareto[code];
    }
    for (auto it = boards.cbegin(); it != boards.cend(); ++it) {
        const tcRunRecord& first = *it->first();
        // A board belongs only to the rows of its first run. For example, a board that fails on
        // 11-03 and passes on 11-04 adds runs 2, boards 1, firstPass 0, finalPass 1 and retestRuns
        // 1 to the day row for 11-03.
        if (!selects(filter, first, namesKept))
            continue;
        const QString keys[4] = {dayOf(first), first.session.workOrder, stationOf(first, namesKept),
                                 first.session.partNumber};
        // Each board is added to one row of each of the four groupings and to the total.
        for (tsGroup* g : {&truth.groups[0][keys[0]], &truth.groups[1][keys[1]], &truth.groups[2][keys[2]],
                           &truth.groups[3][keys[3]], &truth.total}) {
            g->runs += it->size();
            g->boards += 1;
            g->firstPass += first.passed ? 1 : 0;
            g->finalPass += it->last()->passed ? 1 : 0;
            g->retestRuns += it->size() - 1;
        }
        // Only boards with more than one counted run are listed, keyed by part and serial, with
        // their run count.
        if (it->size() > 1)
            truth.retested.insert(it.key(), it->size());
    }
    return truth;
}

// The positional initialiser follows tsGroup's field order.
tsGroup groupOf(const tcResultsReport::tsYield& y)
{
    return {y.runs, y.boards, y.firstPass, y.finalPass, y.retestRuns};
}

// QMap::insert replaces, so a repeated key keeps the later row.
tGroups groupsOf(const QVector<tcResultsReport::tsYield>& rows)
{
    tGroups groups;
    for (const auto& y : rows)
        groups.insert(y.key, groupOf(y));
    return groups;
}

// This builds the text shown when group maps differ, one line per key in key order.
QString show(const tGroups& groups)
{
    QStringList out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        out << QString("%1: %2 runs %3 boards %4 first %5 final %6 retests")
                   .arg(it.key())
                   .arg(it->runs)
                   .arg(it->boards)
                   .arg(it->firstPass)
                   .arg(it->finalPass)
                   .arg(it->retestRuns);
    return out.join('\n');
}

// The report's per-rank time, worked out from the runs.
qint64 nearestRank(QVector<qint64> times, int percent)
{
    std::sort(times.begin(), times.end());
    // The rank is the ceiling of percent times n over 100, and at least 1. For n=10 at 25 percent,
    // (250+99)/100 gives 3, so the third smallest time is returned. For n=7 at 50 percent, it
    // gives 4.
    const int rank = std::max(1, int((percent * times.size() + 99) / 100));
    return times[rank - 1];
}
} // namespace

class tst_ReportLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameSeedSameLine();
    void stationsShown_data();
    void stationsShown();
    void figures_data();
    void figures();
    void codeTextsAndSections();
    void sectionTimes_data();
    void sectionTimes();

private:
    bool compute(teSource source, const tcReportFilter& filter, tcResultsReport& report, QString* why);

    // The line is generated once in initTestCase and shared by every test.
    std::unique_ptr<SyntheticLine> line;
    QTemporaryDir dir;
    QString resultsFile;
    QString folder;
    // serverSource stays empty when no server is available; server rows then skip, giving
    // serverMissing as the reason.
    QString serverSource;
    QString serverMissing;
};

// Both file stores are written from the line first. The server is filled only if one is available,
// by forwarding the results file rather than writing to the server directly.
void tst_ReportLine::initTestCase()
{
    QVERIFY(dir.isValid());
    line = std::make_unique<SyntheticLine>(SyntheticLine::tsShape{cSeed, 30, 12, QDate(2026, 11, 2)});
    resultsFile = dir.filePath("results.sqlite");
    folder = dir.filePath("logs");
    QString error;
    QVERIFY2(line->writeResultsFile(resultsFile, &error), qPrintable(error));
    QVERIFY2(line->writeSummaryFolder(folder, &error), qPrintable(error));

    PgServer server;
    if (!server.available()) {
        serverMissing = server.unavailableReason();
        return;
    }
    QVERIFY(server.createDatabase(cDatabase));
    // The forwarder reads the results file just written and sends it to the server described by
    // the database's setting.
    tcResultsForwarder forwarder(resultsFile, tcResultsServer::parse(server.setting(cDatabase)));
    QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
    forwarder.forwardNow();
    // The wait needs both the outbox-empty signal and a row count equal to the generated run
    // count, polled for up to cArrivalMs.
    QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty() && server.value(cDatabase, "SELECT COUNT(*) FROM runs").toInt()
                                                     == line->runs().size(),
                             cArrivalMs);
    // compute passes this string to tnReportSource::open in the same way as the file and folder
    // paths.
    serverSource = tnReportSource::cServerPrefix + server.setting(cDatabase);
}

// The generator is the test's ground: a seed makes one line, and the line
// has what the figures must survive.
void tst_ReportLine::sameSeedSameLine()
{
    const SyntheticLine again(SyntheticLine::tsShape{cSeed, 30, 12, QDate(2026, 11, 2)});
    QCOMPARE(again.runs().size(), line->runs().size());
    for (int i = 0; i < again.runs().size(); ++i) {
        QCOMPARE(again.runs()[i].startTime, line->runs()[i].startTime);
        QCOMPARE(again.runs()[i].failures, line->runs()[i].failures);
    }
    const tsTruth truth = truthOf(line->runs(), tcReportFilter());
    // One serial set is kept per part, by the part's position in cParts, so the intersection shows
    // that one serial occurs under two parts. This is why boards are keyed by part and serial
    // together.
    QSet<qint64> serials[2];
    QSet<QString> stationsOfRetested;
    int acrossDays = 0;
    QMap<tBoard, QPair<QDate, QDate>> days;
    for (const tcRunRecord& r : line->runs()) {
        serials[SyntheticLine::cParts.indexOf(r.session.partNumber)] << r.session.serialNumber;
        auto& span = days[{r.session.partNumber, r.session.serialNumber}];
        // The first date seen is kept, while the second is overwritten on each run, leaving the
        // last date seen.
        span.first = span.first.isValid() ? span.first : r.startTime.date();
        span.second = r.startTime.date();
    }
    for (const auto& span : qAsConst(days))
        acrossDays += span.first != span.second ? 1 : 0;
    QVERIFY(serials[0].intersects(serials[1]));
    // More than 20 boards must span days, so that grouping by the first run's day is actually
    // exercised.
    QVERIFY2(acrossDays > 20, qPrintable(QString::number(acrossDays)));
    // With names kept, one station shows by its name and the rest by their addresses, in QMap key
    // order.
    QCOMPARE(QStringList(truth.groups[2].keys()), (QStringList{"0242AC110003", "0242AC110004", "Line 1 bench A"}));
    QCOMPARE(QStringList(truthOf(line->runs(), tcReportFilter(), false).groups[2].keys()), SyntheticLine::cStations);
    QVERIFY(truth.retested.size() > 50);
}

void tst_ReportLine::stationsShown_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("results file") << int(eResultsFile);
    QTest::newRow("summary files") << int(eSummaryFolder);
    QTest::newRow("server") << int(eServer);
}

// Wherever the report names a station (the yield rows, the retested boards'
// stations, their run lists, the fixture wear) it is the station's name, or
// its address where a run has none; the summary files keep only addresses.
void tst_ReportLine::stationsShown()
{
    QFETCH(int, source);
    if (source == eServer && serverSource.isEmpty())
        QSKIP(qPrintable(serverMissing));
    // Only the summary folder drops station names.
    const bool namesKept = source != eSummaryFolder;
    tcResultsReport report;
    // Board run lists are kept so that boardRuns can be checked index by index against retests.
    report.keepBoardRuns = true;
    QString why;
    QVERIFY2(compute(teSource(source), tcReportFilter(), report, &why), qPrintable(why));

    QMap<tBoard, QStringList> runStations;
    QStringList shown;
    for (const tcRunRecord& r : line->runs()) {
        runStations[{r.session.partNumber, r.session.serialNumber}] << stationOf(r, namesKept);
        shown << stationOf(r, namesKept);
    }
    shown.removeDuplicates();
    // The expected rows are sorted by UTF-8 bytes, not by QString's own comparison.
    std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList rows;
    for (const auto& y : report.byStation)
        rows << y.key;
    QCOMPARE(rows, shown);
    QSet<QString> wearStations;
    for (const auto& w : report.wear)
        wearStations << w.station;
    // Wear is compared as a set, so its order and any repeats go unchecked.
    QCOMPARE(wearStations, QSet<QString>(shown.begin(), shown.end()));

    QCOMPARE(report.boardRuns.size(), report.retests.size());
    for (int i = 0; i < report.retests.size(); ++i) {
        const auto& retest = report.retests[i];
        // This lists the station of every run of the board in run order, repeats included.
        const QStringList ran = runStations.value({retest.partNumber, retest.serial});
        QStringList where;
        // The expected stations are the distinct ones the board ran at, in the order of shown,
        // joined with ", ".
        for (const QString& station : shown)
            if (ran.contains(station))
                where << station;
        QCOMPARE(retest.stations, where.join(", "));
        QStringList listed;
        for (const auto& run : report.boardRuns[i].runs)
            listed << run.station;
        QCOMPARE(listed, ran);
    }
}

void tst_ReportLine::figures_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<tcReportFilter>("filter");
    // The filter fields are positional: from, to, station, work order and part number. An address
    // matches on every source.
    const QList<QPair<QString, tcReportFilter>> filters = {
        {"all", tcReportFilter()},
        {"second week", tcReportFilter{"2026-11-09", "2026-11-15", "", "", ""}},
        {"one station", tcReportFilter{"", "", "0242AC110003", "", ""}},
        {"named station by its address", tcReportFilter{"", "", "0242AC110002", "", ""}},
        {"one part", tcReportFilter{"", "", "", "", "80-004411"}},
        {"one work order", tcReportFilter{"", "", "", "12-10-501", ""}},
        {"up to a day", tcReportFilter{"", "2026-11-20", "", "", "80-004410"}},
    };
    const QList<QPair<QString, int>> sources = {
        {"results file", eResultsFile}, {"summary files", eSummaryFolder}, {"server", eServer}};
    // The seven filters are crossed with the three sources to give 21 rows.
    for (const auto& [sourceName, source] : sources)
        for (const auto& [filterName, filter] : filters)
            QTest::newRow(qPrintable(sourceName + ", " + filterName)) << source << filter;
    // Only the results file and the server keep the station's name.
    const tcReportFilter byName{"", "", SyntheticLine::cStationNames[0], "", ""};
    QTest::newRow("results file, named station by its name") << int(eResultsFile) << byName;
    QTest::newRow("server, named station by its name") << int(eServer) << byName;
}

bool tst_ReportLine::compute(teSource source, const tcReportFilter& filter, tcResultsReport& report, QString* why)
{
    const QString where = source == eResultsFile ? resultsFile : source == eSummaryFolder ? folder : serverSource;
    report.filter = filter;
    QStringList skipped;
    // open registers a connection named "line", and the report is computed over that connection.
    bool ok = tnReportSource::open(where, "line", why, &skipped)
              && report.compute(QSqlDatabase::database("line"), why);
    // The name is freed after each use, so the next call can register "line" again.
    QSqlDatabase::removeDatabase("line");
    // Any input the source skipped fails the call, and the skipped items are listed in why.
    if (ok && !skipped.isEmpty()) {
        *why = "skipped: " + skipped.join('\n');
        ok = false;
    }
    return ok;
}


void tst_ReportLine::figures()
{
    QFETCH(int, source);
    QFETCH(tcReportFilter, filter);
    if (source == eServer && serverSource.isEmpty())
        QSKIP(qPrintable(serverMissing));
    tcResultsReport report;
    QString why;
    QVERIFY2(compute(teSource(source), filter, report, &why), qPrintable(why));
    // The truth uses the same station naming as the source under test.
    const tsTruth truth = truthOf(line->runs(), filter, source != eSummaryFolder);
    // A filter that selected no boards would let every comparison below pass trivially.
    QVERIFY(truth.total.boards > 0);

    QCOMPARE(report.totalRuns, truth.selectedRuns);
    QCOMPARE(report.failedRuns, truth.failedRuns);
    const QVector<tcResultsReport::tsYield>* rows[4] = {&report.byDay, &report.byWorkOrder, &report.byStation,
                                                        &report.byPartNumber};
    for (int g = 0; g < 4; ++g) {
        const tGroups got = groupsOf(*rows[g]);
        QVERIFY2(got == truth.groups[g], qPrintable("got\n" + show(got) + "\nexpected\n" + show(truth.groups[g])));
    }
    QVERIFY(groupOf(report.total) == truth.total);

    QMap<QString, int> pareto;
    for (const auto& c : report.pareto)
        pareto.insert(c.code, c.count);
    QCOMPARE(pareto, truth.pareto);
    // Pareto entries must come in non-increasing count order.
    for (int i = 1; i < report.pareto.size(); ++i)
        QVERIFY(report.pareto[i - 1].count >= report.pareto[i].count);

    QMap<tBoard, int> retested;
    for (const auto& r : report.retests)
        retested.insert({r.partNumber, r.serial}, r.runs);
    QCOMPARE(retested, truth.retested);
}

// The texts beside the codes, and the section times, which only a results
// file and the server keep.
void tst_ReportLine::codeTextsAndSections()
{
    tcResultsReport report;
    QString why;
    QVERIFY2(compute(eResultsFile, tcReportFilter(), report, &why), qPrintable(why));
    QMap<QString, QString> texts;
    for (const auto& c : report.pareto)
        texts.insert(c.code, c.text);
    QCOMPARE(texts.value("ERR260-1"), QString("Status LED off"));  // the usual text, not the rarer "dim"
    QCOMPARE(texts.value("ERR260-3"), QString("Voltage 3V3 low"));
    QCOMPARE(texts.value("ERR250-2"), QString("HDMI output error"));
    QCOMPARE(texts.value("ERR0-1"), QString("Timed out waiting for \u2026 (regex: \u2026)"));

    QCOMPARE(report.sections.size(), SyntheticLine::cSections.size());
    for (const auto& s : report.sections) {
        QVector<qint64> times;
        // No filter applies here, so every step of every run counts, retests included.
        for (const tcRunRecord& r : line->runs())
            for (const tcStepRecord& step : r.steps)
                if (step.section == s.section)
                    times << step.durationMs;
        QCOMPARE(s.runs, times.size());
        QCOMPARE(s.p10Ms, nearestRank(times, 10));
        QCOMPARE(s.p25Ms, nearestRank(times, 25));
        QCOMPARE(s.medianMs, nearestRank(times, 50));
        QCOMPARE(s.p75Ms, nearestRank(times, 75));
        QCOMPARE(s.p90Ms, nearestRank(times, 90));
    }
}

void tst_ReportLine::sectionTimes_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<tcReportFilter>("filter");
    const QList<QPair<QString, tcReportFilter>> filters = {
        {"second week", tcReportFilter{"2026-11-09", "2026-11-15", "", "", ""}},
        {"one station of one part", tcReportFilter{"", "", "0242AC110003", "", "80-004411"}},
        {"named station by its name", tcReportFilter{"", "", SyntheticLine::cStationNames[0], "", ""}},
    };
    // Only the two sources that keep section times get rows here.
    for (const auto& [sourceName, source] : {qMakePair(QString("results file"), int(eResultsFile)),
                                             qMakePair(QString("server"), int(eServer))})
        for (const auto& [filterName, filter] : filters)
            QTest::newRow(qPrintable(sourceName + ", " + filterName)) << source << filter;
}

// Each section's times over the runs the filter selects only.
void tst_ReportLine::sectionTimes()
{
    QFETCH(int, source);
    QFETCH(tcReportFilter, filter);
    if (source == eServer && serverSource.isEmpty())
        QSKIP(qPrintable(serverMissing));
    tcResultsReport report;
    QString why;
    QVERIFY2(compute(teSource(source), filter, report, &why), qPrintable(why));
    QCOMPARE(report.sections.size(), SyntheticLine::cSections.size());
    for (const auto& s : report.sections) {
        QVector<qint64> times;
        for (const tcRunRecord& r : line->runs())
            for (const tcStepRecord& step : r.steps)
                if (step.section == s.section && selects(filter, r))
                    times << step.durationMs;
        QCOMPARE(s.runs, times.size());
        const qint64 got[] = {s.p10Ms, s.p25Ms, s.medianMs, s.p75Ms, s.p90Ms};
        const qint64 expected[] = {nearestRank(times, 10), nearestRank(times, 25), nearestRank(times, 50),
                                   nearestRank(times, 75), nearestRank(times, 90)};
        // The five percentile times are compared in order.
        QVERIFY(std::equal(std::begin(got), std::end(got), std::begin(expected)));
    }
}

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(tst_ReportLine)
#include "tst_reportline.moc"
