// What a run leaves behind: the status log text, the two log files, the
// image file name and the summary record, and the folder they go into.
#include "engineharness.h"
#include "controller/settingskeys.h"
#include "records/tcrunjournal.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <sys/mount.h>

namespace {
const QString cRule = "+" + QString(79, '-');
const QString cStamp = "(\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d)";
const QString cStampFormat = "yyyy-MM-dd-HH-mm-ss";

QString csvTime(const QDateTime& time)
{
    return QLocale::c().toString(time, "M/d/yyyy h:mm:ss A");
}

// The station's first non-loopback hardware address, as the file name
// must carry it.
QString expectedStation()
{
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return netInterface.hardwareAddress().remove(':');
    }
    return QString();
}

// The run's time stamp, from the name of its status log file (of the first
// run, or of the run of device `serial`).
QDateTime runStamp(const EngineHarness& h, const QString& serial = "\\d+")
{
    const QRegularExpression name("^Connection-" + serial + "-" + cStamp + "\\.log$");
    for (const QString& file : h.filesInLogFolder()) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            return QDateTime::fromString(m.captured(1), cStampFormat);
    }
    return QDateTime();
}
} // namespace

class tst_Records : public QObject
{
    Q_OBJECT

private slots:
    void logSlots_data();
    void logSlots();
    void logDirectory_data();
    void logDirectory();
    void passedRunRecords();
    void cancelledRunRecordsCodes();
    void twoRunsShareOneSummaryFile_data();
    void twoRunsShareOneSummaryFile();
    void fieldsThatNeedQuotes_data();
    void fieldsThatNeedQuotes();
    void summaryWriteFailureIsReported();
    void fullDiskLeavesNoFragment();
    void noFolderNoLogFiles();
    void logFilesGrowDuringTheRun();
    void statusPaneTakesABurstAtOnce();
    void finalFilesAreThePanesText_data();
    void finalFilesAreThePanesText();
    void runRecordIsWhatWasWritten();
    void panelStartRecordsAnInterruptedRun();
    void longTalkCutInThePaneWholeInTheFile();
    void runStartsOnScreenInOrder();
};

void tst_Records::logSlots_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("expected");

    const QString box = "\n" + cRule + "\n| Boot-up and Login\n" + cRule + "\n\n";
    QTest::newRow("header only") << "Boot-up and Login" << QString() << int(eNone) << box;
    QTest::newRow("message and pass") << QString() << "text" << int(ePass) << "* text\n----> Pass\n";
    QTest::newRow("all three, fail") << "Boot-up and Login" << "m" << int(eFail) << box + "* m\n----> Fail\n";
    QTest::newRow("cancelled") << QString() << QString() << int(eCancelled) << "----> Cancelled\n";
    QTest::newRow("nothing") << QString() << QString() << int(eNone) << QString();
}

void tst_Records::logSlots()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(int, result);
    QFETCH(QString, expected);
    EngineHarness h;
    h.panel()->log(name, message, teTestResult(result));
    QCOMPARE(h.statusText(), expected);
}

void tst_Records::logDirectory_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("workOrder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/data/logs" << "100-2-3" << "/data/logs/100-2/WO 100-2-3/";
    QTest::newRow("base cleaned") << "/data//logs/./x/../" << "01-02-3" << "/data/logs/01-02/WO 01-02-3/";
    // Outside a run nothing guarantees the form; none of these names a folder.
    QTest::newRow("empty work order") << "/data/logs" << "" << "";
    QTest::newRow("two parts") << "/data/logs" << "100-2" << "";
    QTest::newRow("climbs out") << "/data/logs" << "..-..-x" << "";
    QTest::newRow("slashes") << "/data/logs" << "1-2-3/../../../etc" << "";
    QTest::newRow("no base") << "" << "1-2-3" << "";
}

void tst_Records::logDirectory()
{
    QFETCH(QString, base);
    QFETCH(QString, workOrder);
    QFETCH(QString, expected);
    EngineHarness h;
    h.lineEdit("logPathLineEdit")->setText(base);
    h.lineEdit("workOrderLineEdit")->setText(workOrder);
    QCOMPARE(h.panel()->logDirectory(), expected);
    QCOMPARE(h.panel()->imageFileName(true).isEmpty(), expected.isEmpty());
}

void tst_Records::passedRunRecords()
{
    EngineHarness h;
    // Worn boards with different counts, so the two count columns cannot
    // stand in for each other.
    {
        QSettings store(h.settingsFile(), QSettings::IniFormat);
        store.beginGroup(tnSettingsKeys::cGroup);
        store.setValue(tnSettingsKeys::cInsertionsKey,
                       QVariantMap{{QString::number(EngineHarness::cMainSerial), 40},
                                   {QString::number(EngineHarness::cDaughterSerial), 6}});
        store.endGroup();
    }
    QString imageWith;
    QString imageWithout;
    tcScriptedStep* step = h.scripted(ePass)->withAction([&] {
        h.board().write("Test script version: 12\r\n");
        const bool shown = QTest::qWaitFor([&] { return h.consolePane()->toPlainText().contains("version: 12"); }, 10000);
        Q_UNUSED(shown)  // the record below shows a missing line
        imageWith = h.panel()->imageFileName(true);
        imageWithout = h.panel()->imageFileName(false);
    });
    step->setName("Only Step");
    h.useSteps({step});
    h.clickRun();

    const QDateTime stamp = runStamp(h);
    QVERIFY(stamp.isValid());
    const QString stampText = stamp.toString(cStampFormat);
    const QString folder = h.logFolder();

    // The status log, exactly; the date of the header is the host's.
    const QString text = h.statusText();
    const QRegularExpression head("^Beginning USB 3 Interface Board test \\((.+)\\)\n\n");
    const QRegularExpressionMatch m = head.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text));
    QVERIFY(QDateTime::fromString(m.captured(1), Qt::TextDate).isValid());
    const QString expected = m.captured(0)
                             + "Serial number: 57\nPart number: 80-004410B\n\n"
                               "Daughter card serial number: 4321\nDaughter card part number: 80-002222\n\n"
                               "Main board serial number: 1234\nMain board part number: 80-001111\n"
                               "\n"
                             + cRule + "\n| Only Step\n" + cRule + "\n\n* scripted step\n----> Pass\n" + "\n" + cRule
                             + "\n| Test Set Summary: Succeeded\n" + cRule;
    QCOMPARE(text, expected);

    // Both log files, named by the serial number and the start of the run.
    const QString connection = "Connection-57-" + stampText + ".log";
    const QString console = "Console-57-" + stampText + ".log";
    const QString exported = "Run-57-" + stampText + ".json";
    const QString summary = "WO 12-34-567 " + stamp.toString("MM-dd-yy") + " " + expectedStation() + ".log";
    QCOMPARE(h.filesInLogFolder(), (QStringList{connection, console, exported, summary}));
    QCOMPARE(h.readFile(connection), text);
    QCOMPARE(h.readFile(console), h.consolePane()->toPlainText());
    QVERIFY(h.readFile(console).contains("Test script version: 12"));
    QCOMPARE(imageWithout, folder + "USB3-57-" + stampText);
    QCOMPARE(imageWith, imageWithout + ".png");

    // The record, column by column, with the counts after this run's count.
    QVERIFY(h.spin("daughterCardInsertionsSpinBox")->value() > 6);
    QVERIFY(h.spin("mainBoardInsertionsSpinBox")->value() > 40);
    const QString record = QStringList{"LogEntry7",
                                       "USB 3 Interface Board",
                                       "57",
                                       "Power IO USB 3.0 HDMI Brevlor",
                                       "12",
                                       "",
                                       "True",
                                       "",
                                       csvTime(stamp),
                                       "12-34-567",
                                       "4321",
                                       QString::number(h.spin("daughterCardInsertionsSpinBox")->value()),
                                       "1234",
                                       QString::number(h.spin("mainBoardInsertionsSpinBox")->value()),
                                       "80-004410"}
                               .join(',')
                           + "\n";
    QCOMPARE(h.readFile(summary), record);
}

void tst_Records::cancelledRunRecordsCodes()
{
    EngineHarness h;
    h.answers().cancelReason("Did not power on");
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] { emit waiting->cancelTests(); });
    h.useSteps({h.scripted(eFail)->withError("ERR250-2 HDMI output error"), waiting});
    h.clickRun();

    const QStringList record = h.summaryLines();
    QCOMPARE(record.size(), 1);
    QCOMPARE(record[0].split(',').mid(4, 4), (QStringList{"", "", "False", "ERR250-2 ERR0-4 "}));
    QVERIFY(h.statusText().endsWith("Failures Detected:\n    ERR250-2 HDMI output error\n    ERR0-4 Did not power on\n"));
}

void tst_Records::twoRunsShareOneSummaryFile_data()
{
    QTest::addColumn<int>("secondSerial");
    QTest::newRow("another device") << 58;
    // Started within the second of the first: the names still differ.
    QTest::newRow("the same device again") << 57;
}

void tst_Records::twoRunsShareOneSummaryFile()
{
    QFETCH(int, secondSerial);
    const QString second = QString::number(secondSerial);
    EngineHarness h;
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    const QStringList firstFiles = h.filesInLogFolder();
    h.serialSpin()->setValue(secondSerial);
    h.useSteps({h.scripted(eFail)->withError("ERR230-2 Power override stuck grounded")});
    h.clickRun();

    const QStringList lines = h.summaryLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].split(',').mid(2, 1), QStringList{"57"});
    QCOMPARE(lines[0].split(',').mid(6, 2), (QStringList{"True", ""}));
    QCOMPARE(lines[1].split(',').mid(2, 1), QStringList{second});
    QCOMPARE(lines[1].split(',').mid(6, 2), (QStringList{"False", "ERR230-2 "}));

    // Each run its own pair of log files, even when both start within a
    // second; the first run's files are left as they were.
    const QStringList files = h.filesInLogFolder();
    const QStringList connections = files.filter(QRegularExpression("^Connection-"));
    QCOMPARE(connections.size(), 2);
    QCOMPARE(connections.filter(QRegularExpression("^Connection-57-")).size(), secondSerial == 57 ? 2 : 1);
    QCOMPARE(connections.filter(QRegularExpression("^Connection-" + second + "-")).size(),
             secondSerial == 57 ? 2 : 1);
    QCOMPARE(files.filter(QRegularExpression("^Console-")).size(), 2);
    // Its export takes the copy number its logs took.
    const QStringList exports = files.filter(QRegularExpression("^Run-" + second + "-.*\\.json$"));
    QCOMPARE(exports.size(), secondSerial == 57 ? 2 : 1);
    QCOMPARE(files.filter(QRegularExpression("^Connection-" + second + "-.*_2\\.log$")).size(),
             files.filter(QRegularExpression("^Run-" + second + "-.*_2\\.json$")).size());
    QCOMPARE(files.size(), 7);
    for (const QString& file : firstFiles)
        QVERIFY2(files.contains(file), qPrintable(file));
}

void tst_Records::fieldsThatNeedQuotes_data()
{
    QTest::addColumn<QString>("partNumber");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("ordinary text stays bare") << "80-004410-02 rev" << "ERR1-1 x" << ",ERR1-1 ,%1,80-004410-02 rev\n";
    QTest::newRow("comma") << "80-004410,B" << "ERR1-1 x" << ",ERR1-1 ,%1,\"80-004410,B\"\n";
    QTest::newRow("quote") << "80-004410 \"B\"" << "ERR1-1 x" << ",ERR1-1 ,%1,\"80-004410 \"\"B\"\"\"\n";
    // A step's error text is recorded in its visible form: a line break in it
    // is shown, and the record stays one line.
    QTest::newRow("line break in a code") << "80-004410" << "ERR7-1\nsecond line" << ",ERR7-1\\nsecond ,%1,80-004410\n";
    QTest::newRow("comma in a code") << "80-004410" << "ERR7-2,odd x" << ",\"ERR7-2,odd \",%1,80-004410\n";
}

void tst_Records::fieldsThatNeedQuotes()
{
    QFETCH(QString, partNumber);
    QFETCH(QString, error);
    QFETCH(QString, expectedTail);
    EngineHarness h;
    h.lineEdit("partNumLineEdit")->setText(partNumber);
    h.useSteps({h.scripted(eFail)->withError(error)});
    h.clickRun();

    const QString middle = QStringList{"12-34-567", "4321",
                                       QString::number(h.spin("daughterCardInsertionsSpinBox")->value()), "1234",
                                       QString::number(h.spin("mainBoardInsertionsSpinBox")->value())}
                               .join(',');
    const QString record = h.readFile(h.summaryFile());
    QVERIFY2(record.startsWith("LogEntry7,USB 3 Interface Board,57,Power IO USB 3.0 HDMI Brevlor,,,False"),
             qPrintable(record));
    QCOMPARE(record.mid(record.indexOf(",False") + 6), expectedTail.arg(csvTime(runStamp(h)) + "," + middle));
}

void tst_Records::summaryWriteFailureIsReported()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full to stand for a full disk");
    EngineHarness h;
    h.useSteps({h.scripted(ePass)});
    // The summary file of today is a full disk.
    QVERIFY(QDir().mkpath(h.logFolder()));
    const QString today = QDate::currentDate().toString("MM-dd-yy");
    const QString summary = h.logFolder() + "WO 12-34-567 " + today + " " + expectedStation() + ".log";
    QVERIFY(QFile::link("/dev/full", summary));
    h.clickRun();
    if (QDate::currentDate().toString("MM-dd-yy") != today)
        QSKIP("the day changed during the run");
    QCOMPARE(h.answers().systemMessages(), QStringList{"critical: Cannot write log file: " + summary});
}

void tst_Records::fullDiskLeavesNoFragment()
{
    // A small file system of its own that the test can fill: the record
    // fits in part only, as on a disk that fills up during the write.
    EngineHarness h;
    const QByteArray mountPoint = QFile::encodeName(h.logBase());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable("cannot mount a small tmpfs here (needs root): " + QString::fromLocal8Bit(strerror(errno))));
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};

    QVERIFY(QDir().mkpath(h.logFolder()));
    const QString today = QDate::currentDate().toString("MM-dd-yy");
    const QString summary = h.logFolder() + "WO 12-34-567 " + today + " " + expectedStation() + ".log";
    // An earlier record that leaves 97 bytes in its last page, then a filler
    // that takes every page left.
    constexpr int cPage = 4096;
    constexpr int cRoomLeft = 97;
    const QByteArray earlier = "LogEntry7,earlier," + QByteArray(cPage - cRoomLeft - 19, 'x') + "\n";
    {
        QFile file(summary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(earlier), qint64(earlier.size()));
    }
    QFile filler(h.logBase() + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(cPage, 'f');
    while (filler.write(page) == page.size()) {
    }
    filler.close();

    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    if (QDate::currentDate().toString("MM-dd-yy") != today)
        QSKIP("the day changed during the run");
    QVERIFY2(h.answers().systemMessages().contains("critical: Cannot write log file: " + summary),
             qPrintable(h.answers().systemMessages().join("\n")));
    QCOMPARE(QFileInfo(summary).size(), qint64(earlier.size()));

    // Room again: the next run's record is whole, on its own line.
    QVERIFY(QFile::remove(h.logBase() + "/filler"));
    h.serialSpin()->setValue(58);
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    const QStringList lines = h.summaryLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].toUtf8() + "\n", earlier);
    QCOMPARE(lines[1].split(',').size(), 15);
    QVERIFY(lines[1].startsWith("LogEntry7,USB 3 Interface Board,58,"));
    QCOMPARE(lines[1].split(',').at(6), QString("True"));
}

void tst_Records::noFolderNoLogFiles()
{
    // Without a log folder there is no file name: nothing may land in the
    // working folder as ".log".
    EngineHarness h;
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    h.lineEdit("logPathLineEdit")->clear();
    h.panel()->writeLogFiles();
    h.panel()->writeSummaryRecord(true);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(h.answers().systemMessages(),
             (QStringList{"critical: Cannot open connection log: ", "critical: Cannot open console log: ",
                          "critical: Cannot open summary log: "}));
}

// A host that dies mid-run must leave the status log up to that moment: the
// two files are on disk, holding what the panes show, while the run goes on.
void tst_Records::logFilesGrowDuringTheRun()
{
    EngineHarness h;
    QString statusMidRun;
    QString statusFileMidRun;
    QString consoleFileMidRun;
    bool shown = false;
    tcScriptedStep* first = h.scripted(ePass);
    first->setName("First Step");
    tcScriptedStep* second = h.scripted(ePass)->withAction([&] {
        h.board().write("boot line one\n");
        shown = QTest::qWaitFor([&] { return h.consolePane()->toPlainText().contains("boot line one"); }, 10000);
        statusMidRun = h.statusText();
        const QString stamp = h.panel()->imageFileName(false).section("USB3-", 1);
        statusFileMidRun = h.readFile("Connection-" + stamp + ".log");
        consoleFileMidRun = h.readFile("Console-" + stamp + ".log");
    });
    second->setName("Second Step");
    h.useSteps({first, second});
    h.clickRun();

    QVERIFY(shown);
    QVERIFY2(statusMidRun.startsWith("Beginning USB 3 Interface Board test ("), qPrintable(statusMidRun));
    QVERIFY(statusMidRun.contains("| Second Step\n"));
    QCOMPARE(statusFileMidRun, statusMidRun);
    QCOMPARE(consoleFileMidRun, QString("boot line one\n"));
    // Finished, the run leaves its two files once, as before.
    QCOMPARE(h.filesInLogFolder().filter(QRegularExpression("^(Connection|Console)-")).size(), 2);
}

// Reports that come in a burst are laid out in the status pane together
// (a layout and a repaint per report made every quick step dear); the log
// has each at once, and the pane shows them all within its refresh time.
void tst_Records::statusPaneTakesABurstAtOnce()
{
    constexpr int cReports = 200;
    EngineHarness h;
    int insertsDuringBurst = -1;
    QString logAfterBurst;
    bool caughtUp = false;
    h.useSteps({h.scripted(ePass)->withAction([&] {
        int inserts = 0;
        const QMetaObject::Connection counting = connect(
            h.statusPane()->document(), &QTextDocument::contentsChange, [&inserts](int, int, int added) {
                if (added > 0)
                    ++inserts;
            });
        for (int i = 0; i < cReports; ++i)
            h.panel()->log(QString(), QString("report %1").arg(i));
        insertsDuringBurst = inserts;
        logAfterBurst = h.statusText();
        caughtUp = QTest::qWaitFor([&] { return h.statusPane()->toPlainText() == h.statusText(); }, 5000);
        disconnect(counting);
    })});
    h.clickRun();

    QVERIFY2(insertsDuringBurst >= 0 && insertsDuringBurst <= 1, qPrintable(QString::number(insertsDuringBurst)));
    QVERIFY(logAfterBurst.endsWith(QString("* report %1\n").arg(cReports - 1)));
    QVERIFY(caughtUp);
}

void tst_Records::finalFilesAreThePanesText_data()
{
    QTest::addColumn<QByteArray>("console");
    QTest::newRow("plain lines") << QByteArray("one\ntwo\n");
    // The pane turns a CR into a line of its own; the file follows the pane.
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n");
    QTest::newRow("NUL inside a chunk") << QByteArray("before\0after\n", 14);
    QTest::newRow("no line end") << QByteArray("login: ");
}

// The files that grew during the run are replaced by the panes' plain text.
void tst_Records::finalFilesAreThePanesText()
{
    QFETCH(QByteArray, console);
    EngineHarness h;
    bool shown = false;
    h.useSteps({h.scripted(eFail)->withError("ERR1-1 with\r\nbreak")->withAction([&] {
        h.board().write(console);
        shown = QTest::qWaitFor([&] { return !h.consolePane()->toPlainText().isEmpty(); }, 10000);
    })});
    h.clickRun();

    QVERIFY(shown);
    const QStringList files = h.filesInLogFolder();
    const QStringList status = files.filter(QRegularExpression("^Connection-"));
    const QStringList consoleFiles = files.filter(QRegularExpression("^Console-"));
    QCOMPARE(status.size(), 1);
    QCOMPARE(consoleFiles.size(), 1);
    QVERIFY(!h.consolePane()->toPlainText().isEmpty());
    QCOMPARE(h.readFile(status.first()), h.statusText());
    QCOMPARE(h.readFile(status.first()), h.statusPane()->toPlainText());
    QCOMPARE(h.readFile(consoleFiles.first()), h.consolePane()->toPlainText());
}

// The summary line, the file names and the steps all come from one value.
void tst_Records::runRecordIsWhatWasWritten()
{
    EngineHarness h;
    h.answers().cancelReason("Did not boot");
    tcScriptedStep* first = h.scripted(ePass);
    first->setName("First Section");
    tcScriptedStep* second = h.scripted(eFail)->withError("ERR230-1 Power override not grounded")->withAction([] {
        QTest::qWait(30);
    });
    tcWaitingStep* third = nullptr;
    third = new tcWaitingStep(h.panel(), [&] { emit third->cancelTests(); });
    third->setName("Second Section");
    h.useSteps({first, second, third, h.scripted(ePass)});
    h.clickRun();

    const tcRunRecord& record = h.panel()->lastRunRecord();
    QVERIFY(!record.runId.isNull());
    QVERIFY(!record.passed);
    QCOMPARE(record.failures, (QStringList{"ERR230-1 Power override not grounded", "ERR0-3 Did not boot"}));
    QCOMPARE(record.steps.size(), 3);
    const QStringList sections{"First Section", "First Section", "Second Section"};
    const QVector<int> results{ePass, eFail, eCancelled};
    for (int i = 0; i < record.steps.size(); ++i) {
        QCOMPARE(record.steps[i].position, i + 1);
        QCOMPARE(record.steps[i].section, sections[i]);
        QCOMPARE(record.steps[i].result, results[i]);
    }
    QVERIFY(record.steps[1].durationMs >= 30);
    QVERIFY(record.startTime <= record.endTime);
    QCOMPARE(record.session.serialNumber, EngineHarness::cDeviceSerial);
    QCOMPARE(record.session.revision, QString("B"));
    QCOMPARE(record.session.daughterCardInsertions, h.spin("daughterCardInsertionsSpinBox")->value());

    QCOMPARE(h.readFile(h.summaryFile()), record.summaryRecord());
    QCOMPARE(h.logFolder() + h.summaryFile(), record.summaryFile);
    QCOMPARE(QFileInfo(record.statusLogFile).fileName(), h.filesInLogFolder().filter("Connection-").value(0));
    QCOMPARE(h.readFile(QFileInfo(record.statusLogFile).fileName()), h.statusText());
    QCOMPARE(h.readFile(QFileInfo(record.consoleLogFile).fileName()), h.consolePane()->toPlainText());
}

// A run whose process died left its journal and its live status log; the
// next panel that starts on that log path records it, once.
void tst_Records::panelStartRecordsAnInterruptedRun()
{
    EngineHarness h;
    QVERIFY(QDir().mkpath(h.logFolder()));
    tcRunRecord record;
    record.runId = QUuid::createUuid();
    record.startTime = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30));
    record.session.testName = EngineHarness::cTestName;
    record.session.serialNumber = EngineHarness::cDeviceSerial;
    record.session.workOrder = EngineHarness::cWorkOrder;
    record.session.logDirectory = h.logFolder();
    record.nameFiles({"Connection", "Console", "USB3"});
    {
        QFile status(record.statusLogFile);
        QVERIFY(status.open(QIODevice::WriteOnly));
        status.write("Beginning USB 3 Interface Board test\n");
        tcRunJournal journal;
        QVERIFY(journal.begin(tcRunJournal::folderUnder(h.logBase()), record));
        tcStepRecord step;
        step.section = "Power On";
        step.position = 1;
        journal.noteStep(step);
        // Let go without an end, as a killed process does.
        journal.close(false);
    }
    {
        QSettings store(h.settingsFile(), QSettings::IniFormat);
        store.setValue(QString(tnSettingsKeys::cGroup) + "/" + tnSettingsKeys::cLogDirKey, h.logBase());
    }
    const QString database = h.logBase() + "/results.sqlite";
    for (int start = 0; start < 2; ++start) {
        const auto started = std::make_unique<tcTestFixtureControlWidget>(nullptr);
        QCOMPARE(h.summaryLines().size(), 1);
        QVERIFY2(h.summaryLines().first().contains(",False,ERR0-10 ,12/13/2026 10:20:30 AM,"),
                 qPrintable(h.summaryLines().first()));
        QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT run_id, passed FROM runs"),
                 QStringList{record.runId.toString(QUuid::WithoutBraces) + "\t0"});
    }
    const QString status = h.readFile(QFileInfo(record.statusLogFile).fileName());
    QCOMPARE(status, QString("Beginning USB 3 Interface Board test\n\nERR0-10 The run was interrupted: the viewer ended "
                             "before the run did\nSteps recorded before the interruption: 1\n    1. Power On: Pass\n"));
    QVERIFY(!QDir(tcRunJournal::folderUnder(h.logBase())).exists());
}

// A board that talks for long: the console pane shows only about the last 2
// million characters (whole lines), the console log file keeps every byte.
void tst_Records::longTalkCutInThePaneWholeInTheFile()
{
    constexpr int cShownLimit = 2000000;
    constexpr int cLines = 23000;
    // 100 bytes a line, each line numbered.
    const auto line = [](int i) { return QString("%1 ").arg(i, 6, 10, QChar('0')) + QString(92, '.') + "\n"; };
    QByteArray talk;
    for (int i = 0; i < cLines; ++i)
        talk += line(i).toLatin1();
    const QString lastLine = line(cLines - 1).trimmed();

    EngineHarness h;
    QTextDocument* pane = h.consolePane()->document();
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] {
        h.board().write(talk);
        QTRY_VERIFY_WITH_TIMEOUT(pane->lastBlock().previous().text() == lastLine, 60000);
        waiting->release();
    });
    h.useSteps({waiting});
    h.clickRun();

    QCOMPARE(pane->lastBlock().previous().text(), lastLine);
    QVERIFY2(pane->characterCount() <= cShownLimit, qPrintable(QString::number(pane->characterCount())));
    QVERIFY2(pane->characterCount() > cShownLimit / 2, qPrintable(QString::number(pane->characterCount())));
    // Whole lines only.
    QVERIFY(QRegularExpression("^\\d{6} \\.{92}$").match(pane->firstBlock().text()).hasMatch());
    const QStringList consoleFiles = h.filesInLogFolder().filter(QRegularExpression("^Console-"));
    QCOMPARE(consoleFiles.size(), 1);
    const QString file = h.readFile(consoleFiles.first());
    QVERIFY(file.contains(line(0)));
    QVERIFY(file.contains(QString::fromLatin1(talk)));
}

// What the operator sees as a run starts, in order: the panes cleared, the
// run header, then the count and its replacement-soon box. The box stands
// over the new run's header, which its live status log already holds, and
// the header's time is the time the run's files carry, however long the
// box stays up.
void tst_Records::runStartsOnScreenInOrder()
{
    EngineHarness h;
    // The daughter card reaches its replacement-soon count in the second run.
    {
        QSettings store(h.settingsFile(), QSettings::IniFormat);
        store.setValue(QString(tnSettingsKeys::cGroup) + "/" + tnSettingsKeys::cInsertionsKey,
                       QVariantMap{{QString::number(EngineHarness::cDaughterSerial), 373}});
    }
    h.useSteps({h.scripted(ePass)->withAction([&] { h.board().write("console of the last run\n"); })});
    h.clickRun();
    QVERIFY(h.statusText().contains("| Test Set Summary: Succeeded"));
    const QDateTime lastStart = h.panel()->lastRunRecord().startTime;

    QString statusAtBox;
    QString paneAtBox;
    QString consoleAtBox;
    QString liveLogAtBox;
    bool paneCaughtUp = false;
    QDateTime clicked;
    h.answers().custom("Replace Daughter Card Soon", [&](QWidget* box) {
        statusAtBox = h.statusText();
        paneCaughtUp = QTest::qWaitFor([&] { return h.statusPane()->toPlainText() == h.statusText(); }, 5000);
        paneAtBox = h.statusPane()->toPlainText();
        consoleAtBox = h.consolePane()->toPlainText();
        liveLogAtBox = h.readFile(QFileInfo(h.panel()->lastRunRecord().statusLogFile).fileName());
        // The operator takes a while: the clock passes the second the run
        // could have started in.
        const qint64 latestStart = qMax(clicked.toSecsSinceEpoch(), lastStart.toSecsSinceEpoch() + 1);
        QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > latestStart; }, 5000));
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    h.serialSpin()->setValue(58);
    h.useSteps({h.scripted(ePass)});
    clicked = QDateTime::currentDateTime();
    h.clickRun();

    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join(" ; ")));
    QCOMPARE(h.answers().unexpected(), QStringList());
    const QRegularExpression header(QRegularExpression::anchoredPattern(
        "Beginning USB 3 Interface Board test \\((.+)\\)\n\nSerial number: 58\nPart number: 80-004410B\n\n"
        "Daughter card serial number: 4321\nDaughter card part number: 80-002222\n\n"
        "Main board serial number: 1234\nMain board part number: 80-001111\n"));
    const QRegularExpressionMatch shown = header.match(statusAtBox);
    QVERIFY2(shown.hasMatch(), qPrintable(statusAtBox));
    QVERIFY(paneCaughtUp);
    QCOMPARE(paneAtBox, statusAtBox);
    QCOMPARE(consoleAtBox, QString());
    QCOMPARE(liveLogAtBox, statusAtBox);
    const QDateTime stamp = runStamp(h, "58");
    QVERIFY(stamp.isValid());
    QCOMPARE(QDateTime::fromString(shown.captured(1), Qt::TextDate), stamp);
    QVERIFY(h.statusText().startsWith(statusAtBox));
    QCOMPARE(h.readFile("Connection-58-" + stamp.toString(cStampFormat) + ".log"), h.statusText());
    QCOMPARE(h.spin("daughterCardInsertionsSpinBox")->value(), 375);
}

QTEST_MAIN(tst_Records)
#include "tst_records.moc"
