// Forwarding to the line's server: a real PostgreSQL server that the suite
// starts privately. Every run arrives once, whatever the server does.
#include "engine/engineharness.h"
#include "pgserver.h"
#include "recordsample.h"
#include "tcresultsforwarder.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include "tcreportwriter.h"
#include "tcsettings.h"
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSpinBox>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
const char* const cNoticeTitle = "Results Server";
const char* const cUnreachableNotice = "The results server cannot be reached. Testing goes on; the runs are kept "
                                       "on this station and sent when the server is back.";
const char* const cReachableNotice = "The results server can be reached again; the waiting runs are being sent.";

// The panel's results notices on screen.
QList<QMessageBox*> notices(QWidget* panel)
{
    QList<QMessageBox*> shown;
    for (QMessageBox* box : panel->findChildren<QMessageBox*>()) {
        if (box->windowTitle() == cNoticeTitle && box->isVisible())
            shown << box;
    }
    return shown;
}

// A server whose text order is a language's, not the bytes'.
const char* const cLinguisticDatabase = "TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en' LOCALE 'C'";

// The report's terminal text of `source`, or the reason it failed.
QString reportText(const QString& source)
{
    tcResultsReport report;
    QString error;
    bool ok = tnReportSource::open(source, "same-report", &error)
              && report.compute(QSqlDatabase::database("same-report"), &error);
    QSqlDatabase::removeDatabase("same-report");
    return ok ? tnReportWriter::text(report) : "failed: " + error;
}

// Generous: the machine is shared, and a retry comes every few seconds.
constexpr int cArrivalMs = 60000;
constexpr int cStepsPerRun = 17;

int localOutbox(const QString& file)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "outbox-reader");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query("SELECT COUNT(*) FROM outbox", db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("outbox-reader");
    return count;
}

// Everything the program logs while it lives, handed on as usual too.
class LogCapture
{
public:
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handle)) { active = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&mutex);
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (active) {
            QMutexLocker lock(&active->mutex);
            active->captured += message + '\n';
        }
        if (active && active->previous)
            active->previous(type, context, message);
    }

    static inline LogCapture* active = nullptr;
    QtMessageHandler previous;
    mutable QMutex mutex;
    QString captured;
};

// The test binary run as a viewer that exits with runs waiting: it starts a
// forwarder for the file and server given, ends it when a line comes on
// its input, and returns from main. Exit code 3: a thread the forwarder
// started still ran after it ended; 4: the forwarder's end went past its
// deadline.
const char* const cExitChild = "--exit-with-runs-waiting";
constexpr int cThreadGoneMs = 10000;
constexpr int cThreadStillThere = 3;
constexpr int cEndPastDeadline = 4;
// The forwarder's word when its end waits beyond its deadline.
const char* const cEndWaits = "the results forwarder waits";

int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

enum teExitServer { eSilent, eLive, eStalled };

bool endWaited = false;

void noteEndWaits(QtMsgType, const QMessageLogContext&, const QString& message)
{
    fprintf(stderr, "%s\n", qPrintable(message));
    if (message.contains(cEndWaits))
        endWaited = true;
}

int exitWithRunsWaiting(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(&noteEndWaits);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString setting = QString::fromLocal8Bit(argv[3]);
    const int before = threadCount();
    {
        tcResultsForwarder forwarder(file, tcResultsServer::parse(setting));
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        app.exec();
    }
    if (endWaited)
        return cEndPastDeadline;
    // QThread::wait() returns as the thread's last step begins: its
    // system thread is gone a moment later, not after seconds.
    QElapsedTimer gone;
    gone.start();
    while (threadCount() > before) {
        if (gone.elapsed() > cThreadGoneMs)
            return cThreadStillThere;
        QThread::msleep(1);
    }
    return 0;
}

// The line's server behind a link that goes silent: it passes the
// station's TCP connections on to the server's local socket until the
// station sent `stallAt` bytes (well into its runs), then takes what the
// station sends and passes nothing either way, while the station's
// connection stays up (a server that hangs mid-statement).
class StallingLink : public QObject
{
    Q_OBJECT
public:
    StallingLink(const QString& serverSocket, qint64 stallAt) : serverSocket(serverSocket), stallAt(stallAt)
    {
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* station = listener.nextPendingConnection())
                link(station);
        });
    }
    bool listen() { return listener.listen(QHostAddress::LocalHost); }
    quint16 port() const { return listener.serverPort(); }
    // Something was held back since the stall: the station waits for an
    // answer it will never get.
    bool stationWaits() const { return heldBack; }
signals:
    void heldBackFirst();

public:
    // Ends every connection: the server rolls back what it was given.
    void dropAll()
    {
        for (QLocalSocket* server : findChildren<QLocalSocket*>())
            server->abort();
        for (QTcpSocket* station : findChildren<QTcpSocket*>())
            station->abort();
        stalled = false;
        heldBack = false;
        passed = 0;
    }

private:
    void link(QTcpSocket* station)
    {
        station->setParent(this);
        auto* server = new QLocalSocket(this);
        server->connectToServer(serverSocket);
        if (!server->waitForConnected(cArrivalMs)) {
            station->abort();
            return;
        }
        connect(station, &QTcpSocket::readyRead, this, [this, station, server] {
            const QByteArray data = station->readAll();
            if (stalled) {
                holdBack(data);
                return;
            }
            const qint64 now = qMin<qint64>(data.size(), stallAt - passed);
            server->write(data.left(int(now)));
            passed += now;
            stalled = passed >= stallAt;
            holdBack(data.mid(int(now)));
        });
        connect(server, &QLocalSocket::readyRead, this, [this, station, server] {
            const QByteArray data = server->readAll();
            if (stalled)
                holdBack(data);
            else
                station->write(data);
        });
        connect(station, &QTcpSocket::disconnected, server, &QLocalSocket::disconnectFromServer);
        connect(server, &QLocalSocket::disconnected, station, &QTcpSocket::disconnectFromHost);
    }

    void holdBack(const QByteArray& data)
    {
        if (heldBack || data.isEmpty())
            return;
        heldBack = true;
        emit heldBackFirst();
    }

    QString serverSocket;
    qint64 stallAt;
    qint64 passed = 0;
    QTcpServer listener;
    bool stalled = false;
    bool heldBack = false;
};

void putBackIntoOutbox(const QString& file)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "outbox-writer");
        db.setDatabaseName(file);
        if (db.open())
            QSqlQuery("INSERT OR IGNORE INTO outbox (run_id) SELECT run_id FROM runs", db);
    }
    QSqlDatabase::removeDatabase("outbox-writer");
}

// Statements that take a server `fixture-server init` set up back to the
// tables of an older schema version, as that version's init made them.
QStringList backToVersion(int version)
{
    QStringList statements;
    if (version < 5) {
        statements << "DROP TABLE fixture.measurements";
        for (const char* column : {"plugin_version", "build_id", "reference_image_sha256", "limits_file_sha256",
                                   "run_mode", "export_file"})
            statements << QString("ALTER TABLE fixture.runs DROP COLUMN %1").arg(column);
    }
    if (version < 4)
        statements << "ALTER TABLE fixture.runs DROP COLUMN operator_id"
                   << "ALTER TABLE fixture.runs DROP COLUMN retest_override";
    if (version < 3)
        statements << "ALTER TABLE fixture.runs DROP COLUMN station_name";
    return statements << QString("UPDATE fixture.schema_version SET version = %1").arg(version);
}

// A passing run of the next board, its serial number scanned in; how long
// the click on Run took.
qint64 runNextBoard(EngineHarness& h, int* serial)
{
    h.serialSpin()->setValue((*serial)++);
    h.useSteps({h.scripted(ePass)});
    QElapsedTimer click;
    click.start();
    h.clickRun();
    return click.elapsed();
}
} // namespace

class tst_Forwarder : public QObject
{
    Q_OBJECT

private slots:
    void serverSetting_data();
    void serverSetting();
    void init();
    void everyRunOnceRetriesIncluded();
    void unreachableServerKeepsTheRuns();
    void serverStoppedWhileForwarding();
    void panelRunArrivesOnTheServer();
    void olderFileToAnOlderServer();
    void namedRunsWaitForTheServer_data();
    void namedRunsWaitForTheServer();
    void operatorsWaitForTheMigratedServer();
    void measurementsWaitForTheMigratedServer();
    void passwordFileOverTcp();
    void sameReportFromServerAndFile();
    void panelNoticeOncePerChange();
    void twoStationsConnectingTogether();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void oneUnsendableRunSetAside();
    void localReadErrorKeepsTheRun_data();
    void localReadErrorKeepsTheRun();
    void lockOnRunsDelaysNothing();
    void silentServerDelaysNothing();
    void silentServerDelaysNoPanel();
    void wakeDuringHandshake();
    void movedAsideRunsOfferedAgain();
    void exitWithRunsWaiting_data();
    void exitWithRunsWaiting();

private:
    void storeRuns(int count, int firstSerial);
    int serverCount(const QString& database, const QString& table) const;
    // Points the panel's results server setting at a new database there.
    bool panelSendsTo(const QString& database);

    // A station of its own over TCP: role `role` in the stations' group
    // (made by fixture-server add-station) with `password` set by the
    // administrator.
    bool addStation(const QString& database, const QString& role, const QString& password);
    // Stores `count` runs into `file`.
    static void storeInto(const QString& file, int count, int firstSerial, const QString& station);

    PgServer server;
    std::unique_ptr<QTemporaryDir> dir;
    QString localFile;
};

void tst_Forwarder::serverSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("described");
    QTest::addColumn<int>("timeoutS");
    QTest::addColumn<QStringList>("noted");

    const QStringList none;
    const QStringList password{"password"};
    QTest::newRow("socket folder") << "host=/run/pg port=5432 dbname=line user=station"
                                   << "station@/run/pg:5432/line" << 10 << none;
    QTest::newRow("certificates") << "host=results.line dbname=line user=st1 sslmode=verify-full sslcert=/etc/st1.crt"
                                  << "st1@results.line:/line" << 10 << none;
    QTest::newRow("blanks around =") << "host = h dbname= d user =u connect_timeout = 4"
                                     << "u@h:/d" << 4 << none;
    QTest::newRow("quoted value with blanks") << "host=h dbname='line one' user=u sslcert='/etc/a b.crt'"
                                              << "u@h:/line one" << 10 << none;
    QTest::newRow("escaped quotes") << "host=h dbname='it\\'s' user=u" << "u@h:/it's" << 10 << none;
    QTest::newRow("password plain") << "host=h dbname=d user=u password=Hunter2secret" << "u@h:/d" << 10 << password;
    QTest::newRow("password with blanks around =")
        << "host=h dbname=d user=u password = Hunter2secret" << "u@h:/d" << 10 << password;
    QTest::newRow("password quoted with a blank")
        << "host=h dbname=d password='Hunter2 secret' user=u" << "u@h:/d" << 10 << password;
    QTest::newRow("password with an escaped quote")
        << "host=h password='Hunter2\\'secret' dbname=d user=u" << "u@h:/d" << 10 << password;
    QTest::newRow("password last, no value") << "host=h dbname=d user=u password=" << "u@h:/d" << 10 << password;
    QTest::newRow("malformed: no =") << "host=h dbname=d user=u password Hunter2secret" << "@:/" << 10
                                     << QStringList{"cannot be read"};
    QTest::newRow("malformed: unclosed quote") << "host=h dbname=d password='Hunter2secret" << "@:/" << 10
                                               << QStringList{"cannot be read"};
    QTest::newRow("malformed timeout") << "host=h dbname=d user=u connect_timeout=soon" << "u@h:/d" << 10
                                       << QStringList{"connect_timeout"};
    QTest::newRow("unknown key dropped") << "host=h dbname=d user=u options=-csearch_path=x" << "u@h:/d" << 10
                                         << QStringList{"\"options\""};
    QTest::newRow("wait for ever capped") << "host=h dbname=d user=u connect_timeout=0" << "u@h:/d" << 10 << none;
    QTest::newRow("long wait capped") << "host=h dbname=d user=u connect_timeout=600" << "u@h:/d" << 10 << none;
}

// The setting is read by libpq's own parser; a password in it is dropped,
// and no value of it is ever shown: only the keys.
void tst_Forwarder::serverSetting()
{
    QFETCH(QString, text);
    QFETCH(QString, described);
    QFETCH(int, timeoutS);
    QFETCH(QStringList, noted);
    LogCapture log;
    const tcResultsServer parsed = tcResultsServer::parse(text);
    for (const QString& problem : parsed.problems())
        qWarning().noquote() << problem;
    QCOMPARE(parsed.describe(), described);
    QCOMPARE(parsed.connectTimeoutS, timeoutS);
    QCOMPARE(parsed.problems().size(), noted.size());
    for (int i = 0; i < noted.size(); ++i)
        QVERIFY2(parsed.problems()[i].contains(noted[i]), qPrintable(parsed.problems()[i]));
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "setting-check");
    parsed.configure(db);
    const QString shown = log.text() + parsed.describe() + db.connectOptions();
    QVERIFY2(!shown.contains("Hunter2", Qt::CaseInsensitive) && !shown.contains("secret", Qt::CaseInsensitive),
             qPrintable(shown));
    QVERIFY(db.password().isEmpty());
    QVERIFY(!db.connectOptions().contains("password"));
    QVERIFY(db.connectOptions().contains(QString("connect_timeout=%1").arg(timeoutS)));
    QVERIFY(db.connectOptions().contains("statement_timeout="));
    QVERIFY(db.connectOptions().contains("lock_timeout="));
    QVERIFY(db.connectOptions().contains("keepalives=1"));
    QVERIFY(db.connectOptions().contains("tcp_user_timeout="));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("setting-check");
}

bool tst_Forwarder::panelSendsTo(const QString& database)
{
    if (!server.createDatabase(database))
        return false;
    const auto settings = tcSettings::getSettings();
    settings->setValue("TestFixture/resultsServer", server.setting(database));
    settings->sync();
    return true;
}

void tst_Forwarder::init()
{
    if (QString(QTest::currentTestFunction()) == "serverSetting")
        return;
    if (!server.available())
        QSKIP(qPrintable("no PostgreSQL server could be started: " + server.unavailableReason()));
    dir = std::make_unique<QTemporaryDir>();
    localFile = dir->filePath("results.sqlite");
}

void tst_Forwarder::storeRuns(int count, int firstSerial)
{
    tcResultsStore store(localFile);
    for (int i = 0; i < count; ++i) {
        const bool passed = i % 3 != 0;
        const QStringList failures = passed ? QStringList() : QStringList{"ERR250-2 HDMI output error"};
        QCOMPARE(store.store(sampleRunRecord(firstSerial + i, passed, failures, cStepsPerRun)),
                 tcResultsStore::eStored);
    }
}

int tst_Forwarder::serverCount(const QString& database, const QString& table) const
{
    return server.value(database, "SELECT COUNT(*) FROM " + table).toInt();
}

void tst_Forwarder::everyRunOnceRetriesIncluded()
{
    const QString database = "fixture_forward_once";
    QVERIFY(server.createDatabase(database));
    storeRuns(5, 100);
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 5);
        QCOMPARE(unreachable.count(), 0);
        QCOMPARE(localOutbox(localFile), 0);

        // Sent again, as after a failure to mark them: nothing is doubled.
        putBackIntoOutbox(localFile);
        empty.clear();
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(localOutbox(localFile), 0);
    }
    QCOMPARE(serverCount(database, "runs"), 5);
    QCOMPARE(serverCount(database, "steps"), 5 * cStepsPerRun);
    QCOMPARE(serverCount(database, "failures"), 2);
    QCOMPARE(serverCount(database, "section_times"), 5 * 3);
    QCOMPARE(server.value(database, "SELECT version FROM schema_version").toInt(), tnResultsSchema::cVersion);
    QCOMPARE(server.value(database, "SELECT SUM(serial_number) FROM runs").toInt(), 100 + 101 + 102 + 103 + 104);
    QCOMPARE(server.value(database, "SELECT failure_codes FROM runs WHERE serial_number = 100").toString(),
             QString("ERR250-2"));

    // The report reads the line's server as it reads a station's file.
    tcResultsReport report;
    {
        QString error;
        QVERIFY2(tnReportSource::open(tnReportSource::cServerPrefix + server.setting(database), "report", &error),
                 qPrintable(error));
        QVERIFY2(report.compute(QSqlDatabase::database("report"), &error), qPrintable(error));
    }
    QSqlDatabase::removeDatabase("report");
    QCOMPARE(report.totalRuns, 5);
    QCOMPARE(report.byDay.size(), 1);
    QCOMPARE(report.byDay.first().key, QString("2026-12-04"));
    QCOMPARE(report.byDay.first().boards, 5);
    QCOMPARE(report.byDay.first().firstPass, 3);
    QCOMPARE(report.pareto.size(), 1);
    QCOMPARE(report.pareto.first().count, 2);
    QCOMPARE(report.sections.size(), 3);
    QCOMPARE(report.sections.first().runs, 5);
}

void tst_Forwarder::unreachableServerKeepsTheRuns()
{
    storeRuns(3, 200);
    const QString nowhere = "host=" + dir->filePath("no-server") + " port=1 dbname=x user=nobody";
    tcResultsForwarder forwarder(localFile, tcResultsServer::parse(nowhere));
    QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
    QSignalSpy reachable(&forwarder, &tcResultsForwarder::serverReachable);
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, cArrivalMs);
    // Retried, and told only once.
    QTest::qWait(tcResultsForwarder::cRetryMs + 1500);
    forwarder.forwardNow();
    QTest::qWait(500);
    QCOMPARE(unreachable.count(), 1);
    QCOMPARE(reachable.count(), 0);
    QCOMPARE(localOutbox(localFile), 3);
}

// The fault: the server goes away while runs are being sent, more runs come,
// and it comes back. Afterwards every run is on it exactly once.
void tst_Forwarder::serverStoppedWhileForwarding()
{
    const QString database = "fixture_forward_fault";
    QVERIFY(server.createDatabase(database));
    storeRuns(150, 1000);
    bool stopped = false;
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy reachable(&forwarder, &tcResultsForwarder::serverReachable);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_VERIFY_WITH_TIMEOUT(serverCount(database, "runs") > 0, cArrivalMs);
        stopped = server.stop();
        QVERIFY(stopped);
        storeRuns(20, 5000);
        forwarder.forwardNow();
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, cArrivalMs);
        QVERIFY(localOutbox(localFile) > 0);
        QVERIFY(server.resume());
        QTRY_COMPARE_WITH_TIMEOUT(reachable.count(), 1, cArrivalMs);
        QTRY_COMPARE_WITH_TIMEOUT(localOutbox(localFile), 0, cArrivalMs);
        QCOMPARE(unreachable.count(), 1);
    }
    QCOMPARE(serverCount(database, "runs"), 170);
    QCOMPARE(server.value(database, "SELECT COUNT(DISTINCT run_id) FROM runs").toInt(), 170);
    QCOMPARE(serverCount(database, "steps"), 170 * cStepsPerRun);
}

void tst_Forwarder::panelRunArrivesOnTheServer()
{
    const QString database = "fixture_forward_panel";
    EngineHarness h;
    QVERIFY(panelSendsTo(database));
    tcScriptedStep* step = h.scripted(eFail)->withError("ERR230-2 Power override stuck grounded");
    step->setName("Power Override Test");
    h.useSteps({step});
    h.clickRun();

    QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 1, cArrivalMs);
    QCOMPARE(server.value(database, "SELECT serial_number FROM runs").toInt(), EngineHarness::cDeviceSerial);
    QCOMPARE(server.value(database, "SELECT failure_codes FROM runs").toString(), QString("ERR230-2"));
    QCOMPARE(server.value(database, "SELECT section FROM steps").toString(), QString("Power Override Test"));
    QCOMPARE(h.answers().systemMessages(), QStringList());
}

// A station's file and the line's server both left by a program of the
// first schema version, whose stations made the server's tables in
// "public" themselves. The station brings its own file up to date but
// never the server: it says the server needs `fixture-server migrate`,
// keeps its runs, and sends them once the administrator has run it. The
// report then reads the same section times from the server as from the
// file.
void tst_Forwarder::olderFileToAnOlderServer()
{
    const QString database = "fixture_forward_older";
    QVERIFY(server.createBareDatabase(database));
    QStringList onServer = version1Schema(false);
    onServer << version1Run(QUuid::createUuid().toString(QUuid::WithoutBraces), 400, false);
    QVERIFY(server.exec(database, onServer));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older-file");
        db.setDatabaseName(localFile);
        QVERIFY(db.open());
        QStringList statements = version1Schema(true);
        statements << version1Run(QUuid::createUuid().toString(QUuid::WithoutBraces), 401, true);
        for (const QString& statement : statements)
            QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase("older-file");
    storeRuns(2, 402);
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        QVERIFY2(refused.first().first().toString().contains("fixture-server migrate"),
                 qPrintable(refused.first().first().toString()));
        QCOMPARE(server.value(database, "SELECT version FROM schema_version").toInt(), 1);
        QCOMPARE(localOutbox(localFile), 3);

        QString said;
        QVERIFY2(server.tool({"migrate", server.setting(database)}, &said), qPrintable(said));
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 3);
        QCOMPARE(unreachable.count(), 0);
    }
    QCOMPARE(server.value(database, "SELECT version FROM fixture.schema_version").toInt(), tnResultsSchema::cVersion);
    QCOMPARE(server.value(database, "SELECT tableowner FROM pg_tables WHERE tablename = 'runs'").toString(),
             QString("fixture_owner"));
    QCOMPARE(serverCount(database, "runs"), 4);
    QCOMPARE(serverCount(database, "section_times"), 4 * 3);
    QCOMPARE(server.value(database, "SELECT SUM(duration_ms) FROM section_times WHERE section = 'Boot-up and Login'")
                 .toInt(),
             360 + 360 + 2 * (102 + 105 + 108 + 111 + 114));
}

void tst_Forwarder::namedRunsWaitForTheServer_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QStringList>("mend");
    QTest::addColumn<QString>("said");
    const QString dropName = "ALTER TABLE fixture.runs DROP COLUMN station_name";
    // A server the program before station names set up, with a run of its own.
    QTest::newRow("server of the version before")
        << backToVersion(2)
        << QStringList{"migrate"}
        << "schema version 2, this station needs " + QString::number(tnResultsSchema::cVersion);
    // Tables that lack the column whatever version they claim: the run's
    // copy is refused for a column, not for its content.
    QTest::newRow("column missing") << QStringList{dropName}
                                    << QStringList{"ALTER TABLE fixture.runs ADD COLUMN station_name TEXT NOT NULL"
                                                   " DEFAULT ''"}
                                    << "lack a column this station writes";
}

// Runs with and without a station name, sent to a server whose tables have
// no column for the name: the station is told to have the server brought up
// to date, every run waits in the outbox (none set aside, none lost), and
// once the server is mended they arrive with their names; the server's own
// older run gets an empty one.
void tst_Forwarder::namedRunsWaitForTheServer()
{
    QFETCH(QStringList, damage);
    QFETCH(QStringList, mend);
    QFETCH(QString, said);
    const QString database = "fixture_forward_names";
    QVERIFY(server.createDatabase(database));
    QVERIFY(server.exec(database, damage));
    QVERIFY(server.exec(database, version1Run(QUuid::createUuid().toString(QUuid::WithoutBraces), 510, false)));
    {
        tcResultsStore store(localFile);
        for (int i = 0; i < 2; ++i) {
            tcRunRecord record = sampleRunRecord(511 + i, true, {}, cStepsPerRun);
            record.session.stationName = i == 0 ? "Line 2 bench A" : "";
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
    }
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy setAside(&forwarder, &tcResultsForwarder::runSetAside);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        const QString reason = refused.first().first().toString();
        QVERIFY2(reason.contains(said) && reason.contains("fixture-server migrate"), qPrintable(reason));
        QCOMPARE(localOutbox(localFile), 2);
        QCOMPARE(serverCount(database, "runs"), 1);

        if (mend == QStringList{"migrate"}) {
            QString told;
            QVERIFY2(server.tool({"migrate", server.setting(database)}, &told), qPrintable(told));
            QVERIFY2(told.contains(QString("from version 2 to %1").arg(tnResultsSchema::cVersion)), qPrintable(told));
        } else {
            QVERIFY(server.exec(database, mend));
        }
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 2);
        QCOMPARE(setAside.count(), 0);
        QCOMPARE(unreachable.count(), 0);
    }
    QCOMPARE(localOutbox(localFile), 0);
    QCOMPARE(server.value(database, "SELECT version FROM fixture.schema_version").toInt(), tnResultsSchema::cVersion);
    QCOMPARE(server.value(database, "SELECT string_agg(serial_number || ':' || station_name, ',' ORDER BY"
                                    " serial_number) FROM runs")
                 .toString(),
             QString("510:,511:Line 2 bench A,512:"));
}

// A line's server of the version before operators, with a run of its own:
// the station's runs wait until `fixture-server migrate` has added the two
// columns in place; then they arrive with their operators and overrides,
// and the server's older run has neither.
void tst_Forwarder::operatorsWaitForTheMigratedServer()
{
    const QString database = "fixture_forward_operators";
    QVERIFY(server.createDatabase(database));
    QVERIFY(server.exec(database, backToVersion(3)));
    QVERIFY(server.exec(database, version1Run(QUuid::createUuid().toString(QUuid::WithoutBraces), 520, false)));
    {
        tcResultsStore store(localFile);
        const QStringList operators = {"anna.k_2", "", QString(32, 'Z')};
        for (int i = 0; i < operators.size(); ++i) {
            tcRunRecord record = sampleRunRecord(521 + i, i != 1, {}, cStepsPerRun);
            record.operatorId = operators[i];
            record.retestOverride = i == 2;
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
    }
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy setAside(&forwarder, &tcResultsForwarder::runSetAside);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        const QString reason = refused.first().first().toString();
        QVERIFY2(reason.contains("schema version 3, this station needs " + QString::number(tnResultsSchema::cVersion))
                     && reason.contains("fixture-server migrate"),
                 qPrintable(reason));
        QCOMPARE(localOutbox(localFile), 3);

        QString told;
        QVERIFY2(server.tool({"migrate", server.setting(database)}, &told), qPrintable(told));
        QVERIFY2(told.contains(QString("from version 3 to %1").arg(tnResultsSchema::cVersion)), qPrintable(told));
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 3);
        QCOMPARE(setAside.count(), 0);
    }
    QCOMPARE(localOutbox(localFile), 0);
    QCOMPARE(server.value(database, "SELECT version FROM fixture.schema_version").toInt(), tnResultsSchema::cVersion);
    QCOMPARE(server.value(database, "SELECT string_agg(serial_number || ':' || operator_id || ':' || retest_override,"
                                    " ',' ORDER BY serial_number) FROM runs")
                 .toString(),
             QString("520::0,521:anna.k_2:0,522::0,523:%1:1").arg(QString(32, 'Z')));
    // As a new server has them: never NULL, empty and 0 by default.
    QCOMPARE(server.value(database, "SELECT string_agg(column_name || ':' || is_nullable || ':' || column_default, ','"
                                    " ORDER BY column_name) FROM information_schema.columns WHERE table_schema ="
                                    " 'fixture' AND table_name = 'runs' AND column_name IN ('operator_id',"
                                    " 'retest_override')")
                 .toString(),
             QString("operator_id:NO:''::text,retest_override:NO:0"));
}

// A line's server of the version before measurements, with a run of its
// own and a station role that fixture-server gave its rights then: the
// station's runs wait until `fixture-server migrate` has added the
// measurements table (with the stations' rights on it) and the trace
// columns; then each run arrives whole, its measurements with it, bounds
// that were absent still absent, and once however often it is sent.
void tst_Forwarder::measurementsWaitForTheMigratedServer()
{
    if (!server.hasPasswordRole())
        QSKIP("the private server takes no password logins over TCP");
    const QString database = "fixture_forward_measurements";
    const QString role = "station_measures";
    QVERIFY(server.createDatabase(database));
    QVERIFY(server.exec(database, backToVersion(4)));
    QVERIFY(server.exec(database, version1Run(QUuid::createUuid().toString(QUuid::WithoutBraces), 530, false)));
    QVERIFY(addStation(database, role, "measure-Secret7"));
    const QString passFile = dir->filePath("pgpass");
    QVERIFY(PgServer::writePassFile(passFile, {server.rolePassFileLine(database, role, "measure-Secret7")}));
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    {
        tcResultsStore store(localFile);
        tcRunRecord rails = sampleRunRecord(531, false, {"ERR0-12 Measurement outside its limits: TEMP"}, cStepsPerRun);
        rails.trace = tcRunTrace{"1.4.0", "g07f1a43", QString(64, 'a'), QString(64, 'b'), "simulation"};
        rails.measurements << tcMeasureRecord{1, "VDD_3V3", 3.312, "V", 3.135, 3.465, "pass", "station"}
                           << tcMeasureRecord{2, "I_USB", 0.1 + 0.2, "A", 0.25, std::nullopt, "pass", "script"}
                           << tcMeasureRecord{3, "TEMP", 91, "C", std::nullopt, 85, "fail", "station"}
                           << tcMeasureRecord{4, "BOOT_COUNT", 0, "", std::nullopt, std::nullopt, "none", ""};
        QCOMPARE(store.store(rails), tcResultsStore::eStored);
        tcRunRecord plain = sampleRunRecord(532, true, {}, cStepsPerRun);
        plain.trace.runMode = "production";
        QCOMPARE(store.store(plain), tcResultsStore::eStored);
    }
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.roleSetting(database, role)));
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy setAside(&forwarder, &tcResultsForwarder::runSetAside);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        const QString reason = refused.first().first().toString();
        QVERIFY2(reason.contains("schema version 4, this station needs " + QString::number(tnResultsSchema::cVersion))
                     && reason.contains("fixture-server migrate"),
                 qPrintable(reason));
        QCOMPARE(localOutbox(localFile), 2);
        QCOMPARE(serverCount(database, "runs"), 1);

        QString told;
        QVERIFY2(server.tool({"migrate", server.setting(database)}, &told), qPrintable(told));
        QVERIFY2(told.contains(QString("from version 4 to %1").arg(tnResultsSchema::cVersion)), qPrintable(told));
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 2);
        QCOMPARE(setAside.count(), 0);
        QCOMPARE(refused.count(), 1);

        // Sent again, as after a failure to mark them: nothing is doubled.
        putBackIntoOutbox(localFile);
        empty.clear();
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(setAside.count(), 0);
    }
    QCOMPARE(localOutbox(localFile), 0);
    QCOMPARE(server.value(database, "SELECT version FROM fixture.schema_version").toInt(), tnResultsSchema::cVersion);
    QCOMPARE(serverCount(database, "runs"), 3);
    QCOMPARE(serverCount(database, "measurements"), 4);
    QCOMPARE(server.value(database, "SELECT string_agg(concat_ws('|', r.serial_number, m.position, m.name, m.value,"
                                    " m.unit, coalesce(m.low::text, 'NULL'), coalesce(m.high::text, 'NULL'), m.outcome,"
                                    " m.limits_source), ',' ORDER BY m.position) FROM measurements m JOIN runs r"
                                    " ON r.run_id = m.run_id")
                 .toString(),
             QString("531|1|VDD_3V3|3.312|V|3.135|3.465|pass|station,"
                     "531|2|I_USB|0.30000000000000004|A|0.25|NULL|pass|script,"
                     "531|3|TEMP|91|C|NULL|85|fail|station,"
                     "531|4|BOOT_COUNT|0||NULL|NULL|none|"));
    // Every number as the station had it, to the last bit.
    QCOMPARE(server.value(database, "SELECT value FROM measurements WHERE name = 'I_USB'").toDouble(), 0.1 + 0.2);
    // The server's own older run counts as a production run with no trace.
    QCOMPARE(server.value(database, "SELECT string_agg(concat_ws('|', serial_number, plugin_version, build_id,"
                                    " reference_image_sha256, limits_file_sha256, run_mode, export_file), ','"
                                    " ORDER BY serial_number) FROM runs")
                 .toString(),
             QString("530|||||production|,531|1.4.0|g07f1a43|%1|%2|simulation|,532|||||production|")
                 .arg(QString(64, 'a'), QString(64, 'b')));
    QVERIFY(server.value(database, QString("SELECT has_table_privilege('%1', 'fixture.measurements', 'INSERT')")
                                       .arg(role))
                .toBool());
    // As a new server has them: the trace never NULL, a bound NULL when absent.
    QCOMPARE(server.value(database, "SELECT string_agg(column_name || ':' || is_nullable, ',' ORDER BY column_name)"
                                    " FROM information_schema.columns WHERE table_schema = 'fixture' AND"
                                    " ((table_name = 'runs' AND column_name IN ('run_mode', 'export_file')) OR"
                                    " (table_name = 'measurements' AND column_name IN ('low', 'value')))")
                 .toString(),
             QString("export_file:NO,low:YES,run_mode:NO,value:NO"));
}

// A station that logs in over TCP with a password from the client's
// password file: the setting names host, port, database and user only.
// Without its entry the station cannot log in, is told once, keeps its runs,
// and sends them once the entry is there. The password is never logged.
void tst_Forwarder::passwordFileOverTcp()
{
    if (!server.hasPasswordRole())
        QSKIP("the private server has no role that logs in with a password");
    const QString database = "fixture_forward_pgpass";
    QVERIFY(server.createDatabase(database));
    QVERIFY(server.tool({"add-station", server.setting(database), "fixture_station"}));
    storeRuns(3, 600);
    const QString passFile = dir->filePath("pgpass");
    QVERIFY(PgServer::writePassFile(passFile, {server.passFileLine("another_database")}));
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    // Also when a check fails early: the later tests log in as themselves.
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    const QString setting = server.tcpSetting(database);
    QVERIFY(!setting.contains(server.password()));
    LogCapture log;
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(setting));
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy reachable(&forwarder, &tcResultsForwarder::serverReachable);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        // The server answered: a refused login, not an unreachable server.
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        QVERIFY2(refused.first().first().toString().contains("authentication failed"),
                 qPrintable(refused.first().first().toString()));
        // Retried, and told only once.
        QTest::qWait(tcResultsForwarder::cRetryMs + 1500);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(unreachable.count(), 0);
        QCOMPARE(localOutbox(localFile), 3);

        QVERIFY(PgServer::writePassFile(passFile, {server.passFileLine("another_database"), server.passFileLine(database)}));
        forwarder.forwardNow();
        QTRY_COMPARE_WITH_TIMEOUT(localOutbox(localFile), 0, cArrivalMs);
        QTRY_COMPARE_WITH_TIMEOUT(reachable.count(), 1, cArrivalMs);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(unreachable.count(), 0);
    }
    QCOMPARE(serverCount(database, "runs"), 3);
    QCOMPARE(serverCount(database, "steps"), 3 * cStepsPerRun);
    // The station's role wrote them, over TCP; the tables are the owner's.
    QCOMPARE(server.value(database, "SELECT COUNT(*) FROM set_aside").toInt(), 0);
    QCOMPARE(server.value(database, "SELECT tableowner FROM pg_tables WHERE tablename = 'runs'").toString(),
             QString("fixture_owner"));
    const QString logged = log.text();
    QVERIFY2(logged.contains("results server refuses this station"), qPrintable(logged));
    QVERIFY2(!logged.contains("unreachable"), qPrintable(logged));
    QVERIFY(!logged.contains(server.password()));
}

// The report from the line's server is the report from the station's file,
// line for line, even where the server sorts text by a language's rules:
// keys, sections and failure codes in upper and lower case and with accents.
void tst_Forwarder::sameReportFromServerAndFile()
{
    const QString database = "fixture_forward_same";
    const bool linguistic = server.createDatabase(database, cLinguisticDatabase);
    if (!linguistic)
        QVERIFY(server.createDatabase(database));
    const QStringList workOrders = {"apple-1", "Banana-2", "cherry-3", QString::fromUtf8("\xc3\x89" "clair-4")};
    const QStringList stations = {"st-b", "ST-A"};
    const QStringList failures = {"ERR250-2 HDMI output error", "aux1-1 Fixture lid open", "ERR0-3 Did not boot",
                                  "ERR250-2 HDMI output error"};
    {
        tcResultsStore store(localFile);
        for (int i = 0; i < 8; ++i) {
            const bool passed = i % 2 == 1;
            tcRunRecord record = sampleRunRecord(700 + i % 5, passed,
                                                 passed ? QStringList() : QStringList{failures[i / 2]}, 5);
            record.startTime = record.startTime.addSecs(qint64(i) * 3600 * 7);
            record.session.workOrder = workOrders[i % workOrders.size()];
            record.session.station = stations[i % stations.size()];
            // One station named on some runs: shown by its name there.
            record.session.stationName = i % 4 == 0 ? QString::fromUtf8("Bench \xc3\xa9") : QString();
            record.session.partNumber = i % 3 ? "80-004410" : "pn-lower";
            record.steps[4].section = i % 2 ? "apple step" : QString::fromUtf8("\xc3\xa9tape");
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
    }
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
    }
    QCOMPARE(serverCount(database, "runs"), 8);
    if (linguistic) {
        // The server itself would order them otherwise.
        QCOMPARE(server.value(database, "SELECT work_order FROM runs ORDER BY work_order LIMIT 1").toString(),
                 QString("apple-1"));
    } else {
        qWarning("no ICU collation on the private server: both sources sort by bytes anyway");
    }
    const QString fromFile = reportText(localFile);
    const QString fromServer = reportText(tnReportSource::cServerPrefix + server.setting(database));
    QVERIFY2(fromFile.contains("\nBanana-2  "), qPrintable(fromFile));
    QVERIFY2(fromFile.contains(QString::fromUtf8("\nBench \xc3\xa9  ")), qPrintable(fromFile));
    QCOMPARE(fromServer.split('\n'), fromFile.split('\n'));
}

// The panel tells the operator in a notice that blocks nothing, once when
// the server goes out of reach and once when it is back: not again on each
// retry, nor on the next run while nothing changed.
void tst_Forwarder::panelNoticeOncePerChange()
{
    const QString database = "fixture_forward_notice";
    EngineHarness h;
    QVERIFY(panelSendsTo(database));
    QVERIFY(server.stop());
    const auto resume = qScopeGuard([this] { server.resume(); });
    // Each run is of a board of its own, scanned in.
    int serial = EngineHarness::cDeviceSerial;
    runNextBoard(h, &serial);

    QTRY_COMPARE_WITH_TIMEOUT(notices(h.panel()).size(), 1, cArrivalMs);
    QPointer<QMessageBox> unreachable = notices(h.panel()).first();
    QCOMPARE(unreachable->text(), QString(cUnreachableNotice));
    QVERIFY(!unreachable->isModal());
    QCOMPARE(unreachable->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // Retries and another run while the server is away: the same notice.
    QTest::qWait(tcResultsForwarder::cRetryMs + 1500);
    runNextBoard(h, &serial);
    QTest::qWait(1500);
    QVERIFY(unreachable);
    QCOMPARE(notices(h.panel()), QList<QMessageBox*>{unreachable.data()});

    QVERIFY(server.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!notices(h.panel()).isEmpty() && notices(h.panel()).first() != unreachable.data(),
                             cArrivalMs);
    QCOMPARE(notices(h.panel()).size(), 1);
    QVERIFY(!unreachable || !unreachable->isVisible());
    QPointer<QMessageBox> reachable = notices(h.panel()).first();
    QCOMPARE(reachable->text(), QString(cReachableNotice));
    QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 2, cArrivalMs);
    // Sending goes on working: no further notice.
    runNextBoard(h, &serial);
    QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 3, cArrivalMs);
    QVERIFY(reachable);
    QCOMPARE(notices(h.panel()), QList<QMessageBox*>{reachable.data()});
    QCOMPARE(h.answers().systemMessages(), QStringList());
    QCOMPARE(h.answers().unexpected(), QStringList());
}

bool tst_Forwarder::addStation(const QString& database, const QString& role, const QString& password)
{
    return server.tool({"add-station", server.setting(database), role}) && server.setPassword(role, password);
}

void tst_Forwarder::storeInto(const QString& file, int count, int firstSerial, const QString& station)
{
    tcResultsStore store(file);
    for (int i = 0; i < count; ++i) {
        tcRunRecord record = sampleRunRecord(firstSerial + i, i % 2 == 0, {}, cStepsPerRun);
        record.session.station = station;
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
}

// Two stations with roles of their own, made by fixture-server, connect
// for the first time at the same moment and forward together: no station
// makes a table, so neither waits on the other or is told anything; every
// run arrives once, from each.
void tst_Forwarder::twoStationsConnectingTogether()
{
    if (!server.hasPasswordRole())
        QSKIP("the private server takes no password logins over TCP");
    const QString database = "fixture_forward_two";
    QVERIFY(server.createDatabase(database));
    const QStringList roles = {"station_one", "station_two"};
    const QStringList passwords = {"one-Secret1", "two-Secret2"};
    QStringList passLines;
    for (int i = 0; i < roles.size(); ++i) {
        QVERIFY(addStation(database, roles[i], passwords[i]));
        passLines << server.rolePassFileLine(database, roles[i], passwords[i]);
    }
    const QString passFile = dir->filePath("pgpass");
    QVERIFY(PgServer::writePassFile(passFile, passLines));
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    constexpr int cRuns = 40;
    const QStringList files = {dir->filePath("one.sqlite"), dir->filePath("two.sqlite")};
    storeInto(files[0], cRuns, 1000, "ST-ONE");
    storeInto(files[1], cRuns, 1000, "ST-TWO");
    LogCapture log;
    {
        tcResultsForwarder one(files[0], tcResultsServer::parse(server.roleSetting(database, roles[0])));
        tcResultsForwarder two(files[1], tcResultsServer::parse(server.roleSetting(database, roles[1])));
        QSignalSpy oneEmpty(&one, &tcResultsForwarder::outboxEmpty);
        QSignalSpy twoEmpty(&two, &tcResultsForwarder::outboxEmpty);
        QSignalSpy oneRefused(&one, &tcResultsForwarder::serverRefused);
        QSignalSpy twoUnreachable(&two, &tcResultsForwarder::serverUnreachable);
        QTRY_VERIFY_WITH_TIMEOUT(!oneEmpty.isEmpty() && !twoEmpty.isEmpty(), cArrivalMs);
        QCOMPARE(oneEmpty.first().first().toInt(), cRuns);
        QCOMPARE(twoEmpty.first().first().toInt(), cRuns);
        QCOMPARE(oneRefused.count(), 0);
        QCOMPARE(twoUnreachable.count(), 0);
    }
    QCOMPARE(server.value(database, "SELECT COUNT(DISTINCT run_id) FROM runs").toInt(), 2 * cRuns);
    QCOMPARE(server.value(database, "SELECT COUNT(*) FROM runs WHERE station = 'ST-ONE'").toInt(), cRuns);
    QCOMPARE(server.value(database, "SELECT COUNT(*) FROM runs WHERE station = 'ST-TWO'").toInt(), cRuns);
    QCOMPARE(serverCount(database, "steps"), 2 * cRuns * cStepsPerRun);
    QCOMPARE(localOutbox(files[0]), 0);
    QCOMPARE(localOutbox(files[1]), 0);
    const QString logged = log.text();
    QVERIFY2(!logged.contains("results server"), qPrintable(logged));
    QString status;
    QVERIFY(server.tool({"status", server.setting(database)}, &status));
    QVERIFY2(status.contains("station_one") && status.contains("station_two"), qPrintable(status));
    QVERIFY2(status.contains(QString("ST-ONE  %1").arg(cRuns)), qPrintable(status));
}

void tst_Forwarder::refusalSaysWhy_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");

    // role: "" logs in as the suite's peer; "group" a station role in the
    // stations' group, "nogroup" a login role outside it, "wrongpass" a
    // station whose password file is wrong.
    QTest::newRow("role without the group") << "nogroup" << "" << "no rights";
    QTest::newRow("failed authentication") << "wrongpass" << "" << "authentication failed";
    QTest::newRow("no results tables") << "" << "bare" << "fixture-server init";
    QTest::newRow("newer schema") << "group" << "UPDATE fixture.schema_version SET version = 99"
                                  << "newer than this station's " + QString::number(tnResultsSchema::cVersion);
    QTest::newRow("unknown database") << "" << "nodatabase" << "no such database";
}

// A server that answers and refuses says why, once, in the signal and the
// warning stream, never "unreachable"; the runs stay in the outbox.
void tst_Forwarder::refusalSaysWhy()
{
    QFETCH(QString, role);
    QFETCH(QString, damage);
    QFETCH(QString, said);
    if (!role.isEmpty() && !server.hasPasswordRole())
        QSKIP("the private server takes no password logins over TCP");
    const QString database = "fixture_forward_refused";
    if (damage == "bare")
        QVERIFY(server.createBareDatabase(database));
    else
        QVERIFY(server.createDatabase(database));
    if (damage.startsWith("UPDATE"))
        QVERIFY(server.exec(database, {damage}));
    QString setting = server.setting(damage == "nodatabase" ? "fixture_no_such_database" : database);
    const QString passFile = dir->filePath("pgpass");
    if (!role.isEmpty()) {
        const QString name = "station_" + role;
        if (role == "nogroup")
            QVERIFY(server.exec("postgres", {"DROP ROLE IF EXISTS " + name, "CREATE ROLE " + name + " LOGIN"}));
        else
            QVERIFY(server.tool({"add-station", server.setting(database), name}));
        QVERIFY(server.setPassword(name, "right-Secret9"));
        const QString given = role == "wrongpass" ? "wrong-Secret9" : "right-Secret9";
        QVERIFY(PgServer::writePassFile(passFile, {server.rolePassFileLine(database, name, given)}));
        setting = server.roleSetting(database, name);
    }
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    storeRuns(2, 800);
    LogCapture log;
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(setting));
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, cArrivalMs);
        QVERIFY2(refused.first().first().toString().contains(said), qPrintable(refused.first().first().toString()));
        // A second try hears the same: not told again.
        forwarder.forwardNow();
        QTest::qWait(1000);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(unreachable.count(), 0);
    }
    QCOMPARE(localOutbox(localFile), 2);
    const QString logged = log.text();
    QVERIFY2(logged.contains("results server refuses this station") && logged.contains(said), qPrintable(logged));
    QVERIFY2(!logged.contains("unreachable") && !logged.contains("Secret9"), qPrintable(logged));
    if (damage != "bare" && damage != "nodatabase")
        QCOMPARE(serverCount(database, "runs"), 0);
}

// A server database in LATIN1 cannot hold one run's failure text: that run
// is set aside with the server's reason, named once, listed by
// fixture-server status, and every other run arrives. The notice does not
// flap: the server answered all along.
void tst_Forwarder::oneUnsendableRunSetAside()
{
    const QString database = "fixture_forward_latin1";
    QVERIFY(server.createDatabase(database, "TEMPLATE template0 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'"));
    QString unsendable;
    {
        tcResultsStore store(localFile);
        for (int i = 0; i < 6; ++i) {
            const QString text = i == 2 ? QString::fromUtf8("ERR250-2 HDMI \xe2\x9c\x93 missing") : "ERR250-2 HDMI";
            const tcRunRecord record = sampleRunRecord(900 + i, false, {text}, cStepsPerRun);
            if (i == 2)
                unsendable = record.runId.toString(QUuid::WithoutBraces);
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
    }
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy setAside(&forwarder, &tcResultsForwarder::runSetAside);
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy reachable(&forwarder, &tcResultsForwarder::serverReachable);
        QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 5);
        QCOMPARE(setAside.count(), 1);
        QCOMPARE(setAside.first().first().toString(), unsendable);
        QVERIFY2(setAside.first().at(1).toString().contains("LATIN1"), qPrintable(setAside.first().at(1).toString()));
        // Later runs go on; the set-aside one is not tried again.
        storeRuns(1, 950);
        empty.clear();
        forwarder.forwardNow();
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(setAside.count(), 1);
        QCOMPARE(unreachable.count() + reachable.count() + refused.count(), 0);
    }
    QCOMPARE(serverCount(database, "runs"), 6);
    QCOMPARE(server.value(database, "SELECT COUNT(*) FROM runs WHERE run_id = '" + unsendable + "'").toInt(), 0);
    QCOMPARE(localOutbox(localFile), 0);
    QCOMPARE(server.value(database, "SELECT run_id FROM set_aside").toString(), unsendable);
    QString status;
    QVERIFY(server.tool({"status", server.setting(database)}, &status));
    QVERIFY2(status.contains(unsendable), qPrintable(status));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "aside-reader");
        db.setDatabaseName(localFile);
        QVERIFY(db.open());
        QSqlQuery query("SELECT run_id, reason FROM set_aside", db);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), unsendable);
        QVERIFY(query.value(1).toString().contains("LATIN1"));
    }
    QSqlDatabase::removeDatabase("aside-reader");
}

void tst_Forwarder::localReadErrorKeepsTheRun_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("failingRows");
    // The read fails at once: the query itself.
    QTest::newRow("failures, every row") << "failures" << "1";
    // The first step reads and goes out, the second fails: the rows simply
    // end there unless the read's own error is looked at.
    QTest::newRow("steps, after the first") << "steps" << "position > (SELECT MIN(position) FROM steps_kept)";
}

// A read of the station's file that fails part-way through a run (after
// its run row went out, or after some of a table's rows) rolls the server
// back: the run stays in the outbox and arrives whole once the file reads
// again.
void tst_Forwarder::localReadErrorKeepsTheRun()
{
    QFETCH(QString, table);
    QFETCH(QString, failingRows);
    const QString database = "fixture_forward_readerror";
    QVERIFY(server.createDatabase(database));
    {
        tcResultsStore store(localFile);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(store.store(sampleRunRecord(300 + i, false, {"ERR250-2 HDMI output error"}, cStepsPerRun)),
                     tcResultsStore::eStored);
    }
    // Reading a failing row raises an error (an integer overflow).
    const QStringList plant = {QString("ALTER TABLE %1 RENAME TO %1_kept").arg(table),
                               QString("CREATE VIEW %1 AS SELECT * FROM %1_kept WHERE CASE WHEN %2"
                                       " THEN abs(-9223372036854775807 - 1) ELSE 1 END > 0")
                                   .arg(table, failingRows)};
    const QStringList mend = {"DROP VIEW " + table, QString("ALTER TABLE %1_kept RENAME TO %1").arg(table)};
    const auto onFile = [this](const QStringList& statements) {
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read-error");
            db.setDatabaseName(localFile);
            ok = db.open();
            for (const QString& statement : statements)
                ok = ok && QSqlQuery(db).exec(statement);
        }
        QSqlDatabase::removeDatabase("read-error");
        return ok;
    };
    QVERIFY(onFile(plant));
    LogCapture log;
    tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
    QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("cannot read a run") || !empty.isEmpty(), cArrivalMs);
    QCOMPARE(serverCount(database, "runs"), 0);
    QCOMPARE(serverCount(database, "steps"), 0);
    QCOMPARE(localOutbox(localFile), 3);
    QVERIFY(empty.isEmpty());

    QVERIFY(onFile(mend));
    forwarder.forwardNow();
    QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
    QCOMPARE(serverCount(database, "runs"), 3);
    QCOMPARE(serverCount(database, "steps"), 3 * cStepsPerRun);
    QCOMPARE(serverCount(database, "failures"), 3);
    QCOMPARE(localOutbox(localFile), 0);
}

namespace {
// Another session of the database holds a lock on the runs table until it
// is destroyed.
class LockHolder
{
public:
    LockHolder(const QString& setting) : name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        tcResultsServer::parse(setting).configure(db, tcResultsServer::eAdministration);
        held = db.open() && db.transaction() && QSqlQuery(db).exec("LOCK TABLE runs IN ACCESS EXCLUSIVE MODE");
    }
    ~LockHolder()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    bool isHeld() const { return held; }

private:
    QString name;
    bool held = false;
};

// Far above the bounds (a worker's end within 100 ms, an exit within 1 s)
// and far below what the server's time-outs would take.
constexpr qint64 cNoDelayMs = 1500;
} // namespace

// Another database session holds a lock on runs while runs end and while
// the viewer closes: neither waits for the server.
void tst_Forwarder::lockOnRunsDelaysNothing()
{
    const QString database = "fixture_forward_locked";
    QElapsedTimer clock;
    QString secondFile;
    std::unique_ptr<LockHolder> lock;
    {
        EngineHarness h;
        QVERIFY(panelSendsTo(database));
        int serial = EngineHarness::cDeviceSerial;
        runNextBoard(h, &serial);
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 1, cArrivalMs);
        const qint64 unlocked = runNextBoard(h, &serial);
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 2, cArrivalMs);

        lock = std::make_unique<LockHolder>(server.setting(database));
        QVERIFY(lock->isHeld());
        const QString waiting = "SELECT COUNT(*) FROM pg_locks WHERE NOT granted";
        runNextBoard(h, &serial);
        QTRY_VERIFY_WITH_TIMEOUT(server.value(database, waiting).toInt() > 0, cArrivalMs);
        // The next run goes to another file: the blocked forwarder ends.
        secondFile = dir->filePath("second.sqlite");
        {
            const auto settings = tcSettings::getSettings();
            settings->setValue("TestFixture/resultsDatabase", secondFile);
            settings->sync();
        }
        const qint64 locked = runNextBoard(h, &serial);
        QVERIFY2(locked < unlocked + cNoDelayMs, qPrintable(QString("%1 ms, %2 ms unlocked").arg(locked).arg(unlocked)));
        QTRY_VERIFY_WITH_TIMEOUT(server.value(database, waiting).toInt() > 0, cArrivalMs);
        clock.start();
    }
    const qint64 exit = clock.elapsed();
    QVERIFY2(exit < cNoDelayMs, qPrintable(QString("viewer closed in %1 ms").arg(exit)));
    lock.reset();
    // What was not sent waits for the next start.
    QCOMPARE(localOutbox(secondFile), 1);
    tcResultsForwarder next(secondFile, tcResultsServer::parse(server.setting(database)));
    QTRY_COMPARE_WITH_TIMEOUT(localOutbox(secondFile), 0, cArrivalMs);
    // The run that the ended forwarder was sending arrived once the lock
    // went, or waits in the first file: never twice.
    QVERIFY(serverCount(database, "runs") >= 3);
    QCOMPARE(server.value(database, "SELECT COUNT(DISTINCT run_id) FROM runs").toInt(), serverCount(database, "runs"));
}

// A server that takes the TCP connection and never says a word, with
// connect_timeout=0 ("for ever" to libpq): the forwarder ends at once, and
// a station still gives up within the capped time-out and says so.
void tst_Forwarder::silentServerDelaysNothing()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString setting =
        QString("host=127.0.0.1 port=%1 dbname=fixture user=station connect_timeout=0").arg(silent.serverPort());
    storeRuns(2, 500);
    {
        auto forwarder = std::make_unique<tcResultsForwarder>(localFile, tcResultsServer::parse(setting));
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        forwarder.reset();
        QVERIFY2(clock.elapsed() < cNoDelayMs, qPrintable(QString("ended in %1 ms").arg(clock.elapsed())));
    }
    tcResultsForwarder forwarder(localFile, tcResultsServer::parse(setting));
    QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
    QSignalSpy refused(&forwarder, &tcResultsForwarder::serverRefused);
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, cArrivalMs);
    QVERIFY2(unreachable.first().first().toString().contains("timeout"),
             qPrintable(unreachable.first().first().toString()));
    QCOMPARE(refused.count(), 0);
    QCOMPARE(localOutbox(localFile), 2);
}

// The same silent server set for the panel: a run's end that ends the
// forwarder still connecting, and the viewer's close, do not wait for it.
void tst_Forwarder::silentServerDelaysNoPanel()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    {
        EngineHarness h;
        const auto settings = tcSettings::getSettings();
        settings->setValue("TestFixture/resultsServer",
                           QString("host=127.0.0.1 port=%1 dbname=fixture user=station connect_timeout=0")
                               .arg(silent.serverPort()));
        settings->sync();
        int serial = EngineHarness::cDeviceSerial;
        const qint64 first = runNextBoard(h, &serial);
        // The next run goes to another file: the connecting forwarder ends.
        settings->setValue("TestFixture/resultsDatabase", dir->filePath("second.sqlite"));
        settings->sync();
        const qint64 second = runNextBoard(h, &serial);
        QVERIFY2(second < first + cNoDelayMs, qPrintable(QString("%1 ms, first %2 ms").arg(second).arg(first)));
        QTest::qWait(300);
        clock.start();
    }
    const qint64 exit = clock.elapsed();
    QVERIFY2(exit < cNoDelayMs, qPrintable(QString("viewer closed in %1 ms").arg(exit)));
    QCOMPARE(localOutbox(dir->filePath("second.sqlite")), 1);
}

// The unsent runs of a file moved aside are sent from the next start: each
// that can be read, once; an aside file that cannot be read is named.
void tst_Forwarder::movedAsideRunsOfferedAgain()
{
    const QString database = "fixture_forward_aside";
    QVERIFY(server.createDatabase(database));
    storeRuns(3, 610);
    const QString aside = localFile + tcResultsStore::cAsideInfix + "20261213-101010";
    QVERIFY(QFile::rename(localFile, aside));
    const QString rubbish = localFile + tcResultsStore::cAsideInfix + "20261213-111111";
    {
        QFile file(rubbish);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    storeRuns(1, 620);
    LogCapture log;
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(server.setting(database)));
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 4);
    }
    QCOMPARE(serverCount(database, "runs"), 4);
    QCOMPARE(serverCount(database, "steps"), 4 * cStepsPerRun);
    const QString logged = log.text();
    QVERIFY2(logged.contains("cannot be read") && logged.contains(rubbish), qPrintable(logged));
    QVERIFY2(logged.contains("3 runs not yet sent") && logged.contains(aside), qPrintable(logged));
    // Offered once: the next start finds them in the new file already.
    tcResultsForwarder again(localFile, tcResultsServer::parse(server.setting(database)));
    QSignalSpy empty(&again, &tcResultsForwarder::outboxEmpty);
    QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
    QCOMPARE(empty.first().first().toInt(), 0);
    QCOMPARE(serverCount(database, "runs"), 4);
}

// A wake-up that comes while the worker waits for a silent server's
// handshake (the wait runs the worker's events) is taken once that attempt
// is over: never a second connection on top of the first.
void tst_Forwarder::wakeDuringHandshake()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> accepted;
    int overlapping = 0;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* next = silent.nextPendingConnection()) {
            // The station closed an attempt before it began the next: its
            // end is there to read by now.
            for (QTcpSocket* earlier : qAsConst(accepted)) {
                while (earlier->state() == QAbstractSocket::ConnectedState && earlier->waitForReadyRead(0))
                    earlier->readAll();
                if (earlier->state() == QAbstractSocket::ConnectedState)
                    ++overlapping;
            }
            accepted << next;
        }
    });
    storeRuns(1, 600);
    const QString setting =
        QString("host=127.0.0.1 port=%1 dbname=fixture user=station connect_timeout=1").arg(silent.serverPort());
    tcResultsForwarder forwarder(localFile, tcResultsServer::parse(setting));
    QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
    QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, cArrivalMs);
    for (int i = 0; i < 3; ++i)
        forwarder.forwardNow();
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, cArrivalMs);
    QCOMPARE(overlapping, 0);
    // The wake-ups are taken after it: one more attempt, at once.
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 2, cArrivalMs);
    QCOMPARE(overlapping, 0);
}

void tst_Forwarder::exitWithRunsWaiting_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("silent server") << int(eSilent);
    QTest::newRow("live server, in the middle of sending") << int(eLive);
    QTest::newRow("server gone silent in the middle of a statement") << int(eStalled);
}

// The viewer exits while runs wait for the server, which never answers, is
// busy taking them, or stopped answering halfway through one: every exit
// is a clean one within the forwarder's deadline, no thread of the
// forwarder left running, and no run is lost or doubled. The rounds are
// FIXTURE_EXIT_ROUNDS (tools/forwarder-exits.sh runs many).
void tst_Forwarder::exitWithRunsWaiting()
{
    QFETCH(int, kind);
    const int rounds = qEnvironmentVariableIsSet("FIXTURE_EXIT_ROUNDS")
                           ? qEnvironmentVariableIntValue("FIXTURE_EXIT_ROUNDS")
                           : 24;
    constexpr int cRuns = 400;
    // Some dozens of runs: well past the login, long before the last.
    constexpr qint64 cStallAtBytes = 100000;
    const QString database = "fixture_forward_exit";
    QTcpServer silent;
    // The suite's server is on a local socket; the link reaches it there.
    const tcResultsServer direct = tcResultsServer::parse(server.setting(database));
    StallingLink link(QString("%1/.s.PGSQL.%2").arg(direct.host).arg(direct.port), cStallAtBytes);
    QString setting;
    if (kind == eSilent) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        setting = QString("host=127.0.0.1 port=%1 dbname=fixture user=station connect_timeout=0")
                      .arg(silent.serverPort());
        storeRuns(2, 700);
    } else {
        QVERIFY(server.createDatabase(database));
        setting = server.setting(database);
        if (kind == eStalled) {
            QVERIFY(link.listen());
            setting = QString("host=127.0.0.1 port=%1 dbname=%2 user=%3")
                          .arg(link.port())
                          .arg(database, direct.user);
        }
        storeRuns(cRuns, 700);
    }
    for (int round = 0; round < rounds; ++round) {
        if (kind != eSilent) {
            QVERIFY(server.exec(database, {"TRUNCATE runs CASCADE"}));
            putBackIntoOutbox(localFile);
        }
        QProcess viewer;
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A checker the viewers run under, e.g. valgrind (FIXTURE_EXIT_WRAPPER).
        QStringList command = qEnvironmentVariable("FIXTURE_EXIT_WRAPPER").split(' ', Qt::SkipEmptyParts);
        command << QCoreApplication::applicationFilePath() << cExitChild << localFile << setting;
        viewer.start(command.takeFirst(), command);
        QVERIFY(viewer.waitForStarted(cArrivalMs));
        if (kind == eSilent) {
            QVERIFY(silent.waitForNewConnection(cArrivalMs));
            // Held open, never answered.
            silent.nextPendingConnection();
        } else if (kind == eLive) {
            QTRY_VERIFY_WITH_TIMEOUT(serverCount(database, "runs") > 0, cArrivalMs);
        } else {
            // Woken at once: the link passes data on while this waits.
            QSignalSpy held(&link, &StallingLink::heldBackFirst);
            QVERIFY(link.stationWaits() || held.wait(cArrivalMs));
        }
        viewer.write("exit\n");
        QVERIFY(viewer.waitForFinished(cArrivalMs));
        QVERIFY2(viewer.exitStatus() == QProcess::NormalExit && viewer.exitCode() == 0,
                 qPrintable(QString("round %1: status %2, code %3")
                                .arg(round)
                                .arg(viewer.exitStatus())
                                .arg(viewer.exitCode())));
        link.dropAll();
        if (kind == eSilent) {
            QCOMPARE(localOutbox(localFile), 2);
        } else {
            // Each run arrived or waits; one committed there as the exit
            // came may do both, and is skipped when it goes again.
            const int sent = serverCount(database, "runs");
            QVERIFY2(sent + localOutbox(localFile) >= cRuns, qPrintable(QString("%1 sent").arg(sent)));
            QCOMPARE(server.value(database, "SELECT COUNT(DISTINCT run_id) FROM runs").toInt(), sent);
        }
    }
}
int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], cExitChild) == 0)
        return exitWithRunsWaiting(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Forwarder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_forwarder.moc"
