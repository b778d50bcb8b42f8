// Forwarding to the line's server: a real PostgreSQL server that the suite
// starts privately. Every run arrives once, whatever the server does.
#include "engine/engineharness.h"
#include "pgserver.h"
#include "recordsample.h"
#include "tcresultsforwarder.h"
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
#include <QTest>
#include <memory>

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

// The client's password file, readable by its owner only (libpq ignores
// any other).
bool writePassFile(const QString& file, const QStringList& lines)
{
    QFile pass(file);
    if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return pass.write((lines.join('\n') + '\n').toUtf8()) > 0;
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

void putBackIntoOutbox(const QString& file)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "outbox-writer");
        db.setDatabaseName(file);
        if (db.open())
            QSqlQuery("INSERT INTO outbox (run_id) SELECT run_id FROM runs", db);
    }
    QSqlDatabase::removeDatabase("outbox-writer");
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
    void passwordFileOverTcp();
    void sameReportFromServerAndFile();
    void panelNoticeOncePerChange();

private:
    void storeRuns(int count, int firstSerial);
    int serverCount(const QString& database, const QString& table) const;
    // Points the panel's results server setting at a new database there.
    bool panelSendsTo(const QString& database);

    PgServer server;
    std::unique_ptr<QTemporaryDir> dir;
    QString localFile;
};

void tst_Forwarder::serverSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("described");
    QTest::addColumn<int>("problems");

    QTest::newRow("socket folder") << "host=/run/pg port=5432 dbname=line user=station"
                                   << "station@/run/pg:5432/line" << 0;
    QTest::newRow("certificates") << "host=results.line dbname=line user=st1 sslmode=verify-full sslcert=/etc/st1.crt"
                                  << "st1@results.line:/line" << 0;
    QTest::newRow("password dropped") << "host=h dbname=d user=u password=s3cret" << "u@h:/d" << 1;
    QTest::newRow("quoted value refused") << "host=h dbname=d user=u sslmode='x'" << "u@h:/d" << 1;
    QTest::newRow("unknown key ignored") << "host=h dbname=d user=u options=-csearch_path=x" << "u@h:/d" << 1;
    QTest::newRow("no value") << "host=h dbname=d user" << "@h:/d" << 1;
}

// The setting holds no password: one given there is dropped and never shown.
void tst_Forwarder::serverSetting()
{
    QFETCH(QString, text);
    QFETCH(QString, described);
    QFETCH(int, problems);
    const tcResultsServer parsed = tcResultsServer::parse(text);
    QCOMPARE(parsed.describe(), described);
    QCOMPARE(parsed.problems().size(), problems);
    QVERIFY(!parsed.problems().join('\n').contains("s3cret"));
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "setting-check");
    parsed.configure(db);
    QVERIFY(db.password().isEmpty());
    QVERIFY(!db.connectOptions().contains("s3cret"));
    QVERIFY(!db.connectOptions().contains("password"));
    QVERIFY(db.connectOptions().contains("connect_timeout="));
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
    QCOMPARE(server.value(database, "SELECT version FROM schema_version").toInt(), 2);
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
// first schema version: both are brought to the current one, and the report
// reads the same section times from the server as from the file.
void tst_Forwarder::olderFileToAnOlderServer()
{
    const QString database = "fixture_forward_older";
    QVERIFY(server.createDatabase(database));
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
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_VERIFY_WITH_TIMEOUT(!empty.isEmpty(), cArrivalMs);
        QCOMPARE(empty.first().first().toInt(), 3);
    }
    QCOMPARE(server.value(database, "SELECT version FROM schema_version").toInt(), 2);
    QCOMPARE(serverCount(database, "runs"), 4);
    QCOMPARE(serverCount(database, "section_times"), 4 * 3);
    QCOMPARE(server.value(database, "SELECT SUM(duration_ms) FROM section_times WHERE section = 'Boot-up and Login'")
                 .toInt(),
             360 + 360 + 2 * (102 + 105 + 108 + 111 + 114));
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
    storeRuns(3, 600);
    const QString passFile = dir->filePath("pgpass");
    QVERIFY(writePassFile(passFile, {server.passFileLine("another_database")}));
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    // Also when a check fails early: the later tests log in as themselves.
    const auto unsetPassFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    const QString setting = server.tcpSetting(database);
    QVERIFY(!setting.contains(server.password()));
    LogCapture log;
    {
        tcResultsForwarder forwarder(localFile, tcResultsServer::parse(setting));
        QSignalSpy unreachable(&forwarder, &tcResultsForwarder::serverUnreachable);
        QSignalSpy reachable(&forwarder, &tcResultsForwarder::serverReachable);
        QSignalSpy empty(&forwarder, &tcResultsForwarder::outboxEmpty);
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.count(), 1, cArrivalMs);
        QVERIFY2(unreachable.first().first().toString().contains("password"),
                 qPrintable(unreachable.first().first().toString()));
        // Retried, and told only once.
        QTest::qWait(tcResultsForwarder::cRetryMs + 1500);
        QCOMPARE(unreachable.count(), 1);
        QCOMPARE(localOutbox(localFile), 3);

        QVERIFY(writePassFile(passFile, {server.passFileLine("another_database"), server.passFileLine(database)}));
        forwarder.forwardNow();
        QTRY_COMPARE_WITH_TIMEOUT(localOutbox(localFile), 0, cArrivalMs);
        QTRY_COMPARE_WITH_TIMEOUT(reachable.count(), 1, cArrivalMs);
        QCOMPARE(unreachable.count(), 1);
    }
    QCOMPARE(serverCount(database, "runs"), 3);
    QCOMPARE(serverCount(database, "steps"), 3 * cStepsPerRun);
    // The station's role made the tables: it came in over TCP, not as the
    // socket's peer.
    QCOMPARE(server.value(database, "SELECT tableowner FROM pg_tables WHERE tablename = 'runs'").toString(),
             QString("fixture_station"));
    const QString logged = log.text();
    QVERIFY2(logged.contains("results server unreachable"), qPrintable(logged));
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
    const auto runOnce = [&h, &serial] {
        h.serialSpin()->setValue(serial++);
        h.useSteps({h.scripted(ePass)});
        h.clickRun();
    };
    runOnce();

    QTRY_COMPARE_WITH_TIMEOUT(notices(h.panel()).size(), 1, cArrivalMs);
    QPointer<QMessageBox> unreachable = notices(h.panel()).first();
    QCOMPARE(unreachable->text(), QString(cUnreachableNotice));
    QVERIFY(!unreachable->isModal());
    QCOMPARE(unreachable->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // Retries and another run while the server is away: the same notice.
    QTest::qWait(tcResultsForwarder::cRetryMs + 1500);
    runOnce();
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
    runOnce();
    QTRY_COMPARE_WITH_TIMEOUT(serverCount(database, "runs"), 3, cArrivalMs);
    QVERIFY(reachable);
    QCOMPARE(notices(h.panel()), QList<QMessageBox*>{reachable.data()});
    QCOMPARE(h.answers().systemMessages(), QStringList());
    QCOMPARE(h.answers().unexpected(), QStringList());
}

QTEST_MAIN(tst_Forwarder)
#include "tst_forwarder.moc"
