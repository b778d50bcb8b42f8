// The run's records without a panel: the record as the run goes, the log
// files that grow with it and their final rewrite, the summary record and
// the results database, each read back by another process.
#include "common/testenv.h"
#include "samplerecord.h"
#include "tcrunrecorder.h"
#include <QColor>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {
constexpr int cNoticeWaitMs = 20000;

// The bytes of a file as another process reads them from the disk.
QByteArray readElsewhere(const QString& file)
{
    QProcess cat;
    cat.start("cat", {file});
    cat.waitForFinished(10000);
    return cat.readAllStandardOutput();
}

bool writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& call : spy)
        out << call.at(0).toString();
    return out;
}
} // namespace

class tst_RunRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void liveLogsGrowOnDisk();
    void finalRewriteEndsTheLiveLogs();
    void failuresKeptVisibleInOrder_data();
    void failuresKeptVisibleInOrder();
    void stepsNumberedAsTheyRan();
    void finishIsTheOnePlaceOfTheVerdict();
    void scriptVersionFromTheConsoleAsItCame_data();
    void scriptVersionFromTheConsoleAsItCame();
    void recordStartsOnAFreshLine_data();
    void recordStartsOnAFreshLine();
    void writeFailuresAreReported_data();
    void writeFailuresAreReported();
    void storedRunReadElsewhere();
    void operatorAndOverrideJournaled_data();
    void operatorAndOverrideJournaled();
    void noDatabaseNoFile();
    void damagedDatabaseReplaced();
    void unreachableServerNoticed();
    void takenNameTakesACopyNumber_data();
    void takenNameTakesACopyNumber();
    void twoRunsInOneSecondKeepTheirFiles();
    void frameKeepsAnotherRunsPicture();

private:
    // A run record of serial 57 whose files go into the scratch folder.
    tcRunRecord newRecord(const QString& folder = QString()) const;

    std::unique_ptr<TestEnv> env;
};

void tst_RunRecorder::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
}

tcRunRecord tst_RunRecorder::newRecord(const QString& folder) const
{
    return sampleRecord(folder.isEmpty() ? env->path("logs") : folder);
}

// A host that dies mid-run leaves what was shown so far: each append is on
// the disk the moment it returns, not in a buffer of the writer's process.
void tst_RunRecorder::liveLogsGrowOnDisk()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const tcRunRecord record = newRecord();
    tcRunRecorder recorder;
    recorder.begin(record);
    QCOMPARE(readElsewhere(record.statusLogFile), QByteArray());
    recorder.appendStatus("Beginning USB 3 Interface Board test\n");
    recorder.appendConsole("U-Boot 2023.04\n");
    recorder.appendConsole("login: ");
    recorder.appendStatus(QString::fromUtf8("* Ünïcode \xF0\x9F\x98\x80\n"));
    QCOMPARE(readElsewhere(record.statusLogFile),
             QByteArray("Beginning USB 3 Interface Board test\n* \xC3\x9Cn\xC3\xAF" "code \xF0\x9F\x98\x80\n"));
    QCOMPARE(readElsewhere(record.consoleLogFile), QByteArray("U-Boot 2023.04\nlogin: "));
}

// At the end the files hold the panes' whole text, and nothing more is
// appended to them by a late report.
void tst_RunRecorder::finalRewriteEndsTheLiveLogs()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const tcRunRecord record = newRecord();
    tcRunRecorder recorder;
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    recorder.begin(record);
    recorder.appendStatus("shown while running\n");
    recorder.appendConsole("the console pane\n");
    recorder.writeLogFiles("the status pane\n");
    recorder.appendStatus("late report\n");
    recorder.appendConsole("late console text\n");
    QCOMPARE(readElsewhere(record.statusLogFile), QByteArray("the status pane\n"));
    QCOMPARE(readElsewhere(record.consoleLogFile), QByteArray("the console pane\n"));
    QCOMPARE(texts(failed), QStringList());
}

void tst_RunRecorder::failuresKeptVisibleInOrder_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("plain") << QStringList{"ERR230-1 Power override not grounded", "ERR0-3 Did not boot"}
                           << QStringList{"ERR230-1 Power override not grounded", "ERR0-3 Did not boot"};
    QTest::newRow("blanks around") << QStringList{"  ERR1-1 text \t"} << QStringList{"ERR1-1 text"};
    QTest::newRow("line ends inside") << QStringList{"ERR260-1 LED\r\noff\x0b"} << QStringList{"ERR260-1 LED\\r\\noff"};
    QTest::newRow("separator inside") << QStringList{QString("ERR1-2 a") + QChar(0x2028) + "b"}
                                      << QStringList{"ERR1-2 a\\u2028b"};
    // Every step that needed the console reports its loss or the board's
    // restart; the run had each once. Other failures stay as often as given.
    const QString lost = "ERR0-7 Lost the serial console on /dev/ttyUSB0";
    const QString restarted = "ERR0-8 The board restarted during the test";
    QTest::newRow("console lost in two steps") << QStringList{lost, " " + lost + "\n"} << QStringList{lost};
    QTest::newRow("restart and others repeated")
        << QStringList{restarted, "ERR260-1 Status LED off", restarted, "ERR260-1 Status LED off"}
        << QStringList{restarted, "ERR260-1 Status LED off", "ERR260-1 Status LED off"};
}

void tst_RunRecorder::failuresKeptVisibleInOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, kept);
    tcRunRecorder recorder;
    recorder.begin(newRecord());
    for (const QString& text : given)
        recorder.addFailure(text);
    QCOMPARE(recorder.record().failures, kept);
    // A new run starts with none.
    recorder.begin(newRecord());
    QCOMPARE(recorder.record().failures, QStringList());
}

void tst_RunRecorder::stepsNumberedAsTheyRan()
{
    tcRunRecorder recorder;
    recorder.begin(newRecord());
    recorder.addStep("Power On", ePass, 12);
    recorder.addStep("Power On", eFail, 0);
    recorder.addStep("Shut down due to failure or cancellation", eCancelled, 4000);
    const QVector<tcStepRecord> steps = recorder.record().steps;
    QCOMPARE(steps.size(), 3);
    const QStringList sections{"Power On", "Power On", "Shut down due to failure or cancellation"};
    const QVector<int> results{ePass, eFail, eCancelled};
    const QVector<qint64> durations{12, 0, 4000};
    for (int i = 0; i < steps.size(); ++i) {
        QCOMPARE(steps[i].position, i + 1);
        QCOMPARE(steps[i].section, sections[i]);
        QCOMPARE(steps[i].result, results[i]);
        QCOMPARE(steps[i].durationMs, durations[i]);
    }
}

// The verdict, the end and the script's version are set when the run ends,
// and writing a summary line changes nothing in the record.
void tst_RunRecorder::finishIsTheOnePlaceOfTheVerdict()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    tcRunRecorder recorder;
    recorder.begin(newRecord());
    recorder.addFailure("ERR260-1 Status LED off");
    const QDateTime before = QDateTime::currentDateTime();
    for (const char* text : {"login: root\n", "Test script version: 12\n", "Test script version: 13\n"})
        recorder.appendConsole(text);
    recorder.finish(false);
    recorder.appendConsole("Test script version: 14\n");
    QVERIFY(!recorder.record().passed);
    QCOMPARE(recorder.record().scriptVersion, QString("12"));
    QVERIFY(recorder.record().endTime >= before);

    const tcRunRecord finished = recorder.record();
    recorder.writeSummaryRecord(true);
    QCOMPARE(recorder.record().passed, false);
    QCOMPARE(recorder.record().scriptVersion, finished.scriptVersion);
    QCOMPARE(recorder.record().endTime, finished.endTime);
    // The line says what it was asked to say, from the finished record.
    const QList<QByteArray> fields = readElsewhere(finished.summaryFile).trimmed().split(',');
    QCOMPARE(fields.size(), tnSummaryFormat::cColumnCount);
    QCOMPARE(fields.at(6), QByteArray("True"));
    QVERIFY(fields.contains("12"));
    QVERIFY(readElsewhere(finished.summaryFile).contains("ERR260-1"));

    // A console without the script's banner leaves the version empty.
    recorder.begin(newRecord());
    recorder.appendConsole("login: root\n");
    recorder.finish(true);
    QVERIFY(recorder.record().passed);
    QCOMPARE(recorder.record().scriptVersion, QString());
}

void tst_RunRecorder::scriptVersionFromTheConsoleAsItCame_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("version");
    QTest::newRow("one line") << QStringList{"login: root\nTest script version: 12\n"} << "12";
    QTest::newRow("cut in the words") << QStringList{"Test script ver", "sion: 1", "2\n"} << "12";
    QTest::newRow("cut in the number") << QStringList{"Test script version: 1", "23\n"} << "123";
    QTest::newRow("number ends the run") << QStringList{"Test script version: 7"} << "7";
    QTest::newRow("after a line with no end")
        << QStringList{QString(100000, 'x'), "x Test script version: 12\n"} << "12";
    QTest::newRow("the first of two") << QStringList{"Test script version: 12\n", "Test script version: 13\n"}
                                      << "12";
    QTest::newRow("none") << QStringList{"login: root\n", "Test script version: \n"} << "";
}

// The version is where the run's console text first names it, however the
// text came in pieces; nothing of the text is kept for it.
void tst_RunRecorder::scriptVersionFromTheConsoleAsItCame()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, version);
    tcRunRecorder recorder;
    recorder.begin(newRecord());
    for (const QString& piece : pieces)
        recorder.appendConsole(piece);
    recorder.finish(true);
    QCOMPARE(recorder.record().scriptVersion, version);
}

void tst_RunRecorder::recordStartsOnAFreshLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("earlierLines");
    QTest::newRow("no file yet") << QByteArray() << 0;
    QTest::newRow("whole line") << QByteArray("LogEntry7,earlier\n") << 1;
    QTest::newRow("line without its end") << QByteArray("LogEntry7,earlier") << 1;
    QTest::newRow("CR LF line") << QByteArray("LogEntry7,earlier\r\n") << 1;
}

void tst_RunRecorder::recordStartsOnAFreshLine()
{
    QFETCH(QByteArray, before);
    QFETCH(int, earlierLines);
    QVERIFY(QDir().mkpath(env->path("logs")));
    const tcRunRecord record = newRecord();
    if (!before.isEmpty())
        QVERIFY(writeFile(record.summaryFile, before));
    tcRunRecorder recorder;
    recorder.begin(record);
    recorder.finish(true);
    recorder.writeSummaryRecord(true);

    const QList<QByteArray> lines = readElsewhere(record.summaryFile).split('\n');
    QCOMPARE(lines.size(), earlierLines + 2);
    QCOMPARE(lines.last(), QByteArray());
    if (earlierLines)
        QVERIFY(lines.first().startsWith("LogEntry7,earlier"));
    QCOMPARE(lines.at(earlierLines).split(',').size(), tnSummaryFormat::cColumnCount);
    QVERIFY(lines.at(earlierLines).startsWith("LogEntry7,USB 3 Interface Board,57,"));
}

void tst_RunRecorder::writeFailuresAreReported_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QStringList>("reported");
    // No folder can be named: every file fails to open.
    QTest::newRow("no folder") << QString() << false
                               << QStringList{"Cannot open connection log: ", "Cannot open console log: ",
                                              "Cannot open summary log: "};
    // The folder is missing: the names are there, the files cannot be made.
    QTest::newRow("missing folder") << "missing" << false
                                    << QStringList{"Cannot open connection log: %1", "Cannot open console log: %2",
                                                   "Cannot open summary log: %3"};
    // Every file stands on a full disk.
    QTest::newRow("full disk") << "logs" << true
                               << QStringList{"Cannot write log file: %1", "Cannot write log file: %2",
                                              "Cannot write log file: %3"};
}

void tst_RunRecorder::writeFailuresAreReported()
{
    QFETCH(QString, folder);
    QFETCH(bool, fullDisk);
    QFETCH(QStringList, reported);
    tcRunRecord record = newRecord(folder.isEmpty() ? QString() : env->path(folder));
    if (folder.isEmpty()) {
        record.session.logDirectory.clear();
        record.nameFiles(cSampleLabels);
    }
    // A small file system of the test's own, filled up: the run's files are
    // made at its start, and nothing more goes in.
    const QByteArray mountPoint = QFile::encodeName(env->path(folder));
    struct Unmount
    {
        QByteArray at;
        ~Unmount()
        {
            if (!at.isEmpty())
                ::umount2(at.constData(), MNT_DETACH);
        }
    } unmount;
    if (fullDisk) {
        QVERIFY(QDir().mkpath(env->path(folder)));
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP(qPrintable("cannot mount a small tmpfs here (needs root): " + QString::fromLocal8Bit(strerror(errno))));
        unmount.at = mountPoint;
        QFile filler(env->path(folder) + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
    }
    tcRunRecorder recorder;
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    recorder.begin(record);
    recorder.appendStatus("text\n");
    recorder.appendConsole("console\n");
    recorder.finish(false);
    recorder.writeLogFiles("status\n");
    recorder.writeSummaryRecord(false);
    const QStringList files{record.statusLogFile, record.consoleLogFile, record.summaryFile};
    for (int i = 0; i < reported.size(); ++i)
        reported[i].replace("%" + QString::number(i + 1), files.at(i));
    QCOMPARE(texts(failed), reported);
}

void tst_RunRecorder::storedRunReadElsewhere()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString database = env->path("logs/results.sqlite");
    tcRunRecorder recorder;
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    QSignalSpy notices(&recorder, &tcRunRecorder::serverNotice);
    recorder.begin(newRecord());
    recorder.addStep("Power On", ePass, 5);
    recorder.addFailure("ERR260-1 Status LED off");
    recorder.appendConsole("Test script version: 12\n");
    recorder.finish(false);
    recorder.storeResults(database, tcResultsServer());
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT serial_number, passed, script_version FROM runs"),
             QStringList{"57\t0\t12"});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT code, text FROM failures"),
             QStringList{"ERR260-1\tERR260-1 Status LED off"});
    QCOMPARE(texts(failed), QStringList());
    QCOMPARE(notices.size(), 0);
}

void tst_RunRecorder::operatorAndOverrideJournaled_data()
{
    QTest::addColumn<bool>("whilePlanned");
    QTest::newRow("override given before the run began") << true;
    QTest::newRow("override given once it had begun") << false;
}

// The journal keeps who ran the run and its retest override, whenever the
// override came, so that a start after a crash records them.
void tst_RunRecorder::operatorAndOverrideJournaled()
{
    QFETCH(bool, whilePlanned);
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString journals = env->path("journals");
    tcRunRecord record = newRecord();
    record.operatorId = "anna.k_2";
    record.retestOverride = false;
    tcRunRecorder recorder;
    recorder.setJournalFolder(journals);
    recorder.plan(record);
    if (whilePlanned)
        recorder.setRetestOverride(true);
    recorder.start(QString());
    if (!whilePlanned)
        recorder.setRetestOverride(true);
    QVERIFY(recorder.record().retestOverride);
    QCOMPARE(recorder.record().operatorId, QString("anna.k_2"));
    const QStringList files = tcRunJournal::journalsIn(journals);
    QCOMPARE(files.size(), 1);
    const tcRunJournal::tsState state = tcRunJournal::read(files.first());
    QVERIFY(state.started);
    QCOMPARE(state.record.operatorId, QString("anna.k_2"));
    QVERIFY(state.record.retestOverride);
}

void tst_RunRecorder::noDatabaseNoFile()
{
    tcRunRecorder recorder;
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    recorder.begin(newRecord());
    recorder.finish(true);
    recorder.storeResults(QString(), tcResultsServer::parse("host=127.0.0.1 port=1 dbname=fixture"));
    QCOMPARE(texts(failed), QStringList());
    QVERIFY(!QDir(env->path("logs")).exists());
    QCOMPARE(QDir(env->path(".")).entryList({"*.sqlite"}, QDir::Files), QStringList());

    // A file that cannot be made is reported by its name.
    const QString database = env->path("no folder/results.sqlite");
    recorder.storeResults(database, tcResultsServer());
    QCOMPARE(texts(failed), QStringList{"Cannot write results database: " + database});
}

// A damaged file is moved aside and the run kept in a new one; the operator
// is told where the old one went.
void tst_RunRecorder::damagedDatabaseReplaced()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString database = env->path("logs/results.sqlite");
    QVERIFY(writeFile(database, QByteArray("not a database at all ").repeated(400)));
    tcRunRecorder recorder;
    QSignalSpy replaced(&recorder, &tcRunRecorder::databaseReplaced);
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    recorder.begin(newRecord());
    recorder.finish(true);
    recorder.storeResults(database, tcResultsServer());
    QCOMPARE(replaced.size(), 1);
    const QString text = replaced.first().at(0).toString();
    QVERIFY2(text.startsWith("The results database was damaged. It was moved to " + database), qPrintable(text));
    QVERIFY2(text.contains("this run's files and summary record are complete."), qPrintable(text));
    QCOMPARE(texts(failed), QStringList());
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT serial_number FROM runs"), QStringList{"57"});
}

// A server that cannot be reached is told of as a notice, and the run stays
// on the station.
void tst_RunRecorder::unreachableServerNoticed()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString database = env->path("logs/results.sqlite");
    tcRunRecorder recorder;
    QSignalSpy notices(&recorder, &tcRunRecorder::serverNotice);
    recorder.begin(newRecord());
    recorder.finish(true);
    recorder.storeResults(database, tcResultsServer::parse("host=127.0.0.1 port=1 dbname=fixture connect_timeout=2"));
    QVERIFY(notices.wait(cNoticeWaitMs) || !notices.isEmpty());
    QCOMPARE(notices.first().at(0).toString(),
             QString("The results server cannot be reached. Testing goes on; the runs are kept on this station and "
                     "sent when the server is back."));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(*) FROM runs"), QStringList{"1"});
    recorder.stopForwarding();
}

void tst_RunRecorder::takenNameTakesACopyNumber_data()
{
    QTest::addColumn<QStringList>("taken");  // files already there
    QTest::addColumn<QString>("copy");       // what the run's names get after their stamp
    QTest::newRow("status log") << QStringList{"Connection-57-2026-12-13-10-20-30.log"} << "_2";
    QTest::newRow("console log") << QStringList{"Console-57-2026-12-13-10-20-30.log"} << "_2";
    QTest::newRow("frame") << QStringList{"USB3-57-2026-12-13-10-20-30.png"} << "_2";
    QTest::newRow("the second copy taken too") << QStringList{"Console-57-2026-12-13-10-20-30.log",
                                                              "USB3-57-2026-12-13-10-20-30_2.png"}
                                               << "_3";
    // The names of the next second are another run's business.
    QTest::newRow("the next second's") << QStringList{"Connection-57-2026-12-13-10-20-31.log"} << "";
    QTest::newRow("another serial's") << QStringList{"Connection-58-2026-12-13-10-20-30.log"} << "";
}

// A file that has a name of the run (another run's, from a clock set back
// or another viewer) is left as it is; the run's three files take the next
// free copy number together, and its start time stays true.
void tst_RunRecorder::takenNameTakesACopyNumber()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, copy);
    QVERIFY(QDir().mkpath(env->path("logs")));
    for (const QString& name : taken)
        QVERIFY(writeFile(env->path("logs/" + name), "another run's " + name.toUtf8()));
    const tcRunRecord record = newRecord();
    tcRunRecorder recorder;
    QCOMPARE(recorder.plan(record), record.startTime);
    recorder.start(QString());
    recorder.appendStatus("this run\n");
    const tcRunRecord& named = recorder.record();
    QCOMPARE(named.startTime, record.startTime);
    const QString stamp = "2026-12-13-10-20-30" + copy;
    QCOMPARE(named.statusLogFile, env->path("logs/Connection-57-" + stamp + ".log"));
    QCOMPARE(named.consoleLogFile, env->path("logs/Console-57-" + stamp + ".log"));
    QCOMPARE(named.imageFileName(true), env->path("logs/USB3-57-" + stamp + ".png"));
    QCOMPARE(readElsewhere(named.statusLogFile), QByteArray("this run\n"));
    for (const QString& name : taken)
        QCOMPARE(readElsewhere(env->path("logs/" + name)), "another run's " + name.toUtf8());
}

// Two viewers testing one serial number in one second: each run keeps its
// own files, as the final rewrite and the summary say them.
void tst_RunRecorder::twoRunsInOneSecondKeepTheirFiles()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString database = env->path("logs/results.sqlite");
    tcRunRecorder first;
    tcRunRecorder second;
    first.begin(newRecord());
    second.begin(newRecord());
    QVERIFY(first.record().statusLogFile != second.record().statusLogFile);
    QCOMPARE(second.record().startTime, first.record().startTime);
    first.addFailure("ERR260-1 Status LED off");
    first.appendConsole("console 1\n");
    second.appendConsole("console 2\n");
    first.finish(false);
    second.finish(true);
    first.writeLogFiles("run 1 failed\n");
    second.writeLogFiles("run 2 passed\n");
    first.storeResults(database, tcResultsServer());
    second.storeResults(database, tcResultsServer());
    QCOMPARE(readElsewhere(first.record().statusLogFile), QByteArray("run 1 failed\n"));
    QCOMPARE(readElsewhere(second.record().statusLogFile), QByteArray("run 2 passed\n"));
    QCOMPARE(readElsewhere(second.record().consoleLogFile), QByteArray("console 2\n"));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(DISTINCT status_log_file) FROM runs"),
             QStringList{"2"});
}

// The frame's rename takes no other run's picture's place; a later picture
// of the run's own frame does replace the earlier one.
void tst_RunRecorder::frameKeepsAnotherRunsPicture()
{
    QVERIFY(QDir().mkpath(env->path("logs")));
    const QString other = env->path("logs/USB3-57-2026-12-13-10-20-30.png");
    QVERIFY(writeFile(other, "another run's frame"));
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(!tcFrameSaver::writePng(red, other));
    QCOMPARE(readElsewhere(other), QByteArray("another run's frame"));

    tcFrameSaver saver;
    QSignalSpy finished(&saver, &tcFrameSaver::finished);
    QImage blue(4, 3, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    saver.save([red] { return red; }, other);
    const QString own = env->path("logs/USB3-57-2026-12-13-10-20-31.png");
    saver.save([red] { return red; }, own);
    saver.save([blue] { return blue; }, own);
    QTRY_COMPARE(finished.size(), 3);
    QCOMPARE(finished.at(0).at(2).toBool(), false);
    QCOMPARE(finished.at(2).at(2).toBool(), true);
    QCOMPARE(readElsewhere(other), QByteArray("another run's frame"));
    QCOMPARE(QImage(own).pixel(0, 0), QColor(Qt::blue).rgb());
    // No temporary file is left beside them.
    QCOMPARE(QDir(env->path("logs")).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(tst_RunRecorder)
#include "tst_runrecorder.moc"
