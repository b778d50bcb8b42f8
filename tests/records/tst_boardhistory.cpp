// A board's runs from a station's results file and the line's server (a
// real PostgreSQL), and the server's state line fed by a real forwarder.
#include "controller/settingskeys.h"
#include "controller/tcboardhistoryline.h"
#include "controller/tcserverstateline.h"
#include "engine/engineharness.h"
#include "pgserver.h"
#include "recordsample.h"
#include "tcboardhistory.h"
#include "tcresultsforwarder.h"
#include "tcresultsstore.h"
#include "tcsettings.h"
#include <QNetworkInterface>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// How long each test waits for the forwarder or the server: 60 seconds.
constexpr int cArrivalMs = 60000;
const QString cPart = "80-004410";
const QString cHdmi = "ERR250-2 HDMI output error";
const QString cCapture = "ERR250-1 Error capturing USB 3 frame";
const QString cStationOne = "ST-ONE";
const QString cStationTwo = "ST-TWO";
// Matches a "yyyy-MM-dd hh:mm:ss" time, the form in which the state line shows the last sent time.
const QString cTime = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";

// Builds a run of serial at station that ends at 09:00 plus minute minutes and starts 90 s
// earlier. Minute 9 starts at 09:07:30 and ends at 09:09:00, the time the history lines below
// show. A failed run gets failure as its only code; a passed one gets none.
tcRunRecord boardRun(int serial, const QString& station, bool passed, const QString& failure, int minute)
{
    tcRunRecord record = sampleRunRecord(serial, passed, passed ? QStringList() : QStringList{failure});
    record.session.station = station;
    record.startTime = QDateTime(QDate(2026, 12, 5), QTime(9, 0)).addSecs(60 * minute - 90);
    record.endTime = record.startTime.addSecs(90);
    return record;
}

// Stores every run in order through the station's store, and returns false at the first run it
// does not report as stored.
bool storeAll(const QString& file, const QVector<tcRunRecord>& runs)
{
    tcResultsStore store(file);
    for (const tcRunRecord& run : runs) {
        if (store.store(run) != tcResultsStore::eStored)
            return false;
    }
    return true;
}

// The hardware address of the first non-loopback interface with its colons removed, or an empty
// string when there is none. serverCountAtTheStart gives its runs this station and expects them
// counted as this machine's.
QString thisStation()
{
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return netInterface.hardwareAddress().remove(':');
    }
    return QString();
}


// The first argument of each emission, as text, in the order emitted.
QStringList texts(const QSignalSpy& spy)
{
    QStringList all;
    for (const QList<QVariant>& args : spy)
        all << args.first().toString();
    return all;
}
} // namespace

class tst_BoardHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void localRunsOfOneBoard();
    void unreadableFileSaysSo();
    void serverRunsJoinTheLine();
    void silentServerLeavesTheStationsCount();
    void serverCountAtTheStart_data();
    void serverCountAtTheStart();
    void stateLineFollowsTheForwarder();
    void stateLineNamesTheRefusal_data();
    void stateLineNamesTheRefusal();
    void stateLineWhenUnreachable();

private:
    // Station one's runs on the server, as a station role of the stations'
    // group reads them; the setting for that role.
    QString stationOnServer(const QString& database, const QVector<tcRunRecord>& runs);

    PgServer server;
    std::unique_ptr<QTemporaryDir> dir;
};

// Gives each test a fresh temporary folder. Tests whose names start with "local", "unreadable" or
// "silent" run without PostgreSQL, and every other test is skipped when no server could be
// started, so a new test's name decides which group it falls in.
void tst_BoardHistory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    const QString name = QTest::currentTestFunction();
    if (name.startsWith("local") || name.startsWith("unreadable") || name.startsWith("silent"))
        return;
    if (!server.available())
        QSKIP(qPrintable("no PostgreSQL server could be started: " + server.unavailableReason()));
}

void tst_BoardHistory::localRunsOfOneBoard()
{
    const QString file = dir->filePath("results.sqlite");
    // Same serial at minute 30 but another part number; like serial 58, it must be left out of the
    // three runs of 57 with cPart.
    tcRunRecord otherPart = boardRun(57, cStationOne, false, cHdmi, 30);
    otherPart.session.partNumber = "80-004411";
    QVERIFY(storeAll(file, {boardRun(57, cStationOne, false, cHdmi, 1), boardRun(57, cStationTwo, false, cCapture, 9),
                            boardRun(57, cStationOne, true, QString(), 5), boardRun(58, cStationOne, false, cHdmi, 20),
                            otherPart}));
    tcBoardHistory history;
    QString error;
    QVERIFY2(tcBoardHistory::readLocal(file, 57, cPart, &history, &error), qPrintable(error));
    // Of the three runs (minutes 1, 9 and 5), ST-ONE failed once at minute 1 and ST-TWO once at
    // minute 9. The last run is minute 9's even though it was stored second, so the history goes
    // by time, not by store order.
    QCOMPARE(history.count(), 3);
    QCOMPARE(history.failedAt(cStationOne), 1);
    QCOMPARE(history.failedAt(cStationTwo), 1);
    QCOMPARE(history.lastFailureAt(cStationOne)->firstFailure, cHdmi);
    QCOMPARE(history.last()->firstCode(), QString("ERR250-1"));
    QCOMPARE(tcBoardHistoryLine::describe(history), QString("History: 3 run(s); last: Failed ERR250-1 at ST-TWO, "
                                                            "2026-12-05 09:09"));
    // The same runs again (by their ids) add nothing.
    tcBoardHistory twice = history;
    // Merging a copy of itself adds nothing, since the runs match by id.
    twice.merge(history);
    QCOMPARE(twice.count(), 3);

    // A file not made yet holds no runs, and is not made by reading.
    const QString none = dir->filePath("none.sqlite");
    // Reading into the history that held three runs leaves none, so readLocal replaces what the
    // history held rather than adding to it.
    QVERIFY(tcBoardHistory::readLocal(none, 57, cPart, &history, &error));
    QCOMPARE(history.count(), 0);
    QVERIFY(!QFile::exists(none));
}

void tst_BoardHistory::unreadableFileSaysSo()
{
    const QString file = dir->filePath("results.sqlite");
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    tcBoardHistoryLine line;
    QSignalSpy shown(&line, &tcBoardHistoryLine::textChanged);
    // With a default tcResultsServer the line emits exactly one text, the one about the unreadable
    // file.
    line.boardScanned(file, tcResultsServer(), 57, cPart);
    QCOMPARE(texts(shown), QStringList{"History: the station's results file cannot be read"});
}

// Puts runs on the server through a real forwarder and returns the setting to read them with, or
// an empty string at the first step that fails. It waits for outboxEmpty and requires its first
// argument to equal the number of runs. With a password role it leaves PGPASSFILE set, which each
// caller unsets through a scope guard.
QString tst_BoardHistory::stationOnServer(const QString& database, const QVector<tcRunRecord>& runs)
{
    if (!server.createDatabase(database))
        return QString();
    const QString file = dir->filePath("one.sqlite");
    if (!storeAll(file, runs))
        return QString();
    QString setting = server.setting(database);
    if (server.hasPasswordRole()) {
        // A station's own role: what it may read is what the set-up granted.
        const QString role = "station_history";
        const QString password = "history-Secret1";
        if (!server.tool({"add-station", server.setting(database), role}) || !server.setPassword(role, password)
            || !PgServer::writePassFile(dir->filePath("pgpass"), {server.rolePassFileLine(database, role, password)}))
            return QString();
        qputenv("PGPASSFILE", dir->filePath("pgpass").toLocal8Bit());
        setting = server.roleSetting(database, role);
    }
    // The forwarder lives only until this returns, so the runs must have arrived before then.
    tcResultsForwarder forwarder(file, tcResultsServer::parse(setting));
    QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
    if (!QTest::qWaitFor([&] { return !empty.isEmpty(); }, cArrivalMs) || empty.first().first().toInt() != runs.size())
        return QString();
    return setting;
}

// The station's own runs at once, the line's when the server answers; the
// retest count of this station comes from both.
void tst_BoardHistory::serverRunsJoinTheLine()
{
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    // The server holds station one's runs of 57, failed at minutes 1 and 3 and passed at 2, plus
    // one run of board 56 that must not count.
    const QString setting =
        stationOnServer("fixture_history_line", {boardRun(57, cStationOne, false, cHdmi, 1),
                                                  boardRun(57, cStationOne, false, cCapture, 3),
                                                  boardRun(57, cStationOne, true, QString(), 2),
                                                  boardRun(56, cStationOne, false, cHdmi, 40)});
    QVERIFY(!setting.isEmpty());
    const QString here = dir->filePath("two.sqlite");
    QVERIFY(storeAll(here, {boardRun(57, cStationTwo, false, cHdmi, 10)}));

    tcBoardHistoryLine line;
    QSignalSpy shown(&line, &tcBoardHistoryLine::textChanged);
    line.boardScanned(here, tcResultsServer::parse(setting), 57, cPart);
    // The first text comes at once from the local file alone. The second comes after the server
    // answers and counts 1 local run and 3 server runs of 57; the last run is still ST-TWO's at
    // minute 10, since the server's runs end by 09:03.
    QCOMPARE(texts(shown), QStringList{"History: 1 run(s); last: Failed ERR250-2 at ST-TWO, 2026-12-05 09:10"
                                       " (asking the line's server)"});
    QVERIFY(shown.wait(cArrivalMs));
    QCOMPARE(texts(shown).last(), QString("History: 4 run(s); last: Failed ERR250-2 at ST-TWO, 2026-12-05 09:10"));

    // Station one, its own file gone (a new disk): the server still counts its failures.
    bool fromServer = false;
    // new.sqlite does not exist, so every run here comes from the server: two failures at ST-ONE,
    // the later at minute 3 with the capture code, even though a pass at minute 2 lies between
    // them.
    const tcBoardHistory history = line.historyNow(dir->filePath("new.sqlite"), tcResultsServer::parse(setting), 57,
                                                   cPart, QDeadlineTimer(cArrivalMs), &fromServer);
    QVERIFY(fromServer);
    QCOMPARE(history.failedAt(cStationOne), 2);
    QCOMPARE(history.lastFailureAt(cStationOne)->firstFailure, cCapture);
}

// A server that takes the connection and never answers: the line says so,
// and the retest count is the station's own once the deadline passed.
void tst_BoardHistory::silentServerLeavesTheStationsCount()
{
    // A listener that takes connections and never writes, so the history line waits on it until
    // its own time runs out.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const tcResultsServer quiet = tcResultsServer::parse(
        QString("host=127.0.0.1 port=%1 dbname=fixture user=station").arg(silent.serverPort()));
    const QString here = dir->filePath("results.sqlite");
    QVERIFY(storeAll(here, {boardRun(57, cStationTwo, false, cHdmi, 10), boardRun(57, cStationTwo, true, QString(), 11)}));

    tcBoardHistoryLine line;
    QSignalSpy shown(&line, &tcBoardHistoryLine::textChanged);
    line.boardScanned(here, quiet, 57, cPart);
    QCOMPARE(texts(shown), QStringList{"History: 2 run(s); last: Passed at ST-TWO, 2026-12-05 09:11"
                                       " (asking the line's server)"});
    QVERIFY(shown.wait(cArrivalMs));
    QCOMPARE(texts(shown).last(), QString("History: 2 run(s); last: Passed at ST-TWO, 2026-12-05 09:11"
                                          " (this station only: the line's server did not answer)"));

    // Starts true so the check shows that historyNow wrote false; the 200 ms deadline makes it
    // give up on the silent server.
    bool fromServer = true;
    const tcBoardHistory history =
        line.historyNow(here, quiet, 57, cPart, QDeadlineTimer(200), &fromServer);
    QVERIFY(!fromServer);
    // ST-TWO's local runs hold one failure (minute 10) and one pass.
    QCOMPARE(history.failedAt(cStationTwo), 1);
}

void tst_BoardHistory::serverCountAtTheStart_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("refused");
    // This station's failures are on the server only (its file was lost).
    QTest::newRow("server answers") << false << true;
    // A silent server: the station's own count (one failure) rules.
    QTest::newRow("silent server") << true << false;
}

// At the panel: the retest limit counts the server's runs of this station
// when it answers, and the station's own when it does not.
void tst_BoardHistory::serverCountAtTheStart()
{
    QFETCH(bool, silent);
    QFETCH(bool, refused);
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    const QString here = thisStation();
    // The server holds two failures of 57 at this station, and the station's own file below holds
    // a third at minute 3. With a limit of 2, an answering server makes three failures, which
    // raises the Retest Limit question; the refused row answers No, so no run ends. A silent
    // server leaves only the one local failure, and the run goes ahead.
    QString setting = stationOnServer("fixture_history_start", {boardRun(57, here, false, cHdmi, 1),
                                                                boardRun(57, here, false, cCapture, 2)});
    QVERIFY(!setting.isEmpty());
    QTcpServer quiet;
    if (silent) {
        QVERIFY(quiet.listen(QHostAddress::LocalHost));
        // The setting now points at the silent listener instead of the database that holds the
        // runs.
        setting = QString("host=127.0.0.1 port=%1 dbname=fixture user=station").arg(quiet.serverPort());
    }
    EngineHarness h;
    QVERIFY(storeAll(h.logBase() + "/results.sqlite", {boardRun(57, here, false, cHdmi, 3)}));
    TestEnv::setFixture(tnSettingsKeys::cResultsServerKey, setting);
    TestEnv::setFixture(tnSettingsKeys::cMaxFailedRunsKey, 2);
    // Answering No refuses the retest.
    if (refused)
        h.answers().button("Retest Limit", QMessageBox::No);
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), refused ? 0 : 1);
    // Every planned answer must be used and no question may come unplanned, which shows the limit
    // question never came in the silent row.
    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join('\n')));
    QVERIFY2(h.answers().unexpected().isEmpty(), qPrintable(h.answers().unexpected().join('\n')));
    // The failure named is the local one at minute 3, later than the server's at minutes 1 and 2.
    if (refused)
        QVERIFY2(h.answers().seen().value(0).contains("has failed 3 runs on this station; the limit is 2.\n"
                                                      "The last failure: ERR250-2 HDMI output error, 2026-12-05 09:03"),
                 qPrintable(h.answers().seen().join('\n')));
}

void tst_BoardHistory::stateLineFollowsTheForwarder()
{
    const QString database = "fixture_history_state";
    QVERIFY(server.createDatabase(database));
    const QString file = dir->filePath("results.sqlite");
    QVERIFY(storeAll(file, {boardRun(1, cStationOne, true, QString(), 1), boardRun(2, cStationOne, true, QString(), 2),
                            boardRun(3, cStationOne, false, cHdmi, 3)}));
    tcServerStateLine line;
    QSignalSpy shown(&line, &tcServerStateLine::textChanged);
    // A fresh database and three waiting runs in the station's file.
    tcResultsForwarder forwarder(file, tcResultsServer::parse(server.setting(database)));
    QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
    line.follow(&forwarder);
    QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
    const QStringList seen = texts(shown);
    // Some text along the way must show all three runs waiting and nothing sent yet. Both the
    // line's current text and its last emission must show none waiting, with a send time.
    QVERIFY2(seen.contains("Server: 3 run(s) waiting; last sent: none yet; last refusal: none"),
             qPrintable(seen.join('\n')));
    const QRegularExpression done("^Server: 0 run\\(s\\) waiting; last sent: " + cTime + "; last refusal: none$");
    QVERIFY2(done.match(line.text()).hasMatch(), qPrintable(line.text()));
    QVERIFY2(done.match(seen.last()).hasMatch(), qPrintable(seen.join('\n')));
}

// "-" creates no database, so the forwarder connects to a name the server lacks.
void tst_BoardHistory::stateLineNamesTheRefusal_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("refusal");
    // The server there, but no such database: the station is refused.
    QTest::newRow("no such database") << "fixture_history_absent" << "-" << "database";
    // A run the server cannot take (its encoding lacks a character).
    QTest::newRow("run set aside") << "fixture_history_latin1"
                                   << "TEMPLATE template0 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'" << "LATIN1";
}

void tst_BoardHistory::stateLineNamesTheRefusal()
{
    QFETCH(QString, database);
    QFETCH(QString, options);
    QFETCH(QString, refusal);
    if (options != "-")
        QVERIFY(server.createDatabase(database, options));
    const QString file = dir->filePath("results.sqlite");
    // The non-ASCII character in this failure text is the one the LATIN1 row's database cannot
    // hold.
    tcRunRecord unsendable = boardRun(7, cStationOne, false, QString::fromUtf8("ERR250-2 HDMI \xe2\x9c\x93 missing"), 4);
    QVERIFY(storeAll(file, {boardRun(5, cStationOne, true, QString(), 1), unsendable}));
    tcServerStateLine line;
    tcResultsForwarder forwarder(file, tcResultsServer::parse(server.setting(database)));
    line.follow(&forwarder);
    // Waits until the line reports any refusal.
    QTRY_VERIFY_WITH_TIMEOUT(!line.text().endsWith("last refusal: none"), cArrivalMs);
    const QString text = line.text();
    QVERIFY2(text.contains("; last refusal: ") && text.contains(refusal), qPrintable(text));
    // With no database nothing is sent and both runs wait. Otherwise run 5 is sent and the
    // unsendable run is set aside, so waiting reaches 0 and the refusal names that run's id.
    if (options == "-") {
        QVERIFY2(text.startsWith("Server: 2 run(s) waiting; last sent: none yet; last refusal: "), qPrintable(text));
    } else {
        const QString id = unsendable.runId.toString(QUuid::WithoutBraces);
        QTRY_VERIFY_WITH_TIMEOUT(line.text().startsWith("Server: 0 run(s) waiting; last sent: "), cArrivalMs);
        QVERIFY2(line.text().contains("; last refusal: run " + id + ": "), qPrintable(line.text()));
    }
}

void tst_BoardHistory::stateLineWhenUnreachable()
{
    // The listener closes when the block ends, leaving a port that nothing listens on.
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    const QString file = dir->filePath("results.sqlite");
    QVERIFY(storeAll(file, {boardRun(5, cStationOne, true, QString(), 1), boardRun(6, cStationOne, true, QString(), 2)}));
    tcServerStateLine line;
    tcResultsForwarder forwarder(
        file, tcResultsServer::parse(QString("host=127.0.0.1 port=%1 dbname=fixture user=station").arg(closedPort)));
    QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
    line.follow(&forwarder);
    QTRY_VERIFY_WITH_TIMEOUT(!unreachable.isEmpty(), cArrivalMs);
    // Nothing was sent or refused, so the counts keep their start values and only the prefix marks
    // the server as not reachable.
    QCOMPARE(line.text(), QString("Server (not reachable): 2 run(s) waiting; last sent: none yet; last refusal: none"));
}

QTEST_MAIN(tst_BoardHistory)
#include "tst_boardhistory.moc"
