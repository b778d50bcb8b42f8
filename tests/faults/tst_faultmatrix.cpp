// The fault matrix, in-process: the real panel and its 17-step sequence, a
// board on a real pseudo-terminal, real dialogs and the viewer's simulated
// camera. Each fault is injected into a run; each run must end Idle and
// unlocked with its summary and its records. Each case prints its matrix row.
#include "faultchecks.h"
#include "tcsettings.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const QString cShutdownHeader = "| Shut down due to failure or cancellation";
const QString cReasonFailure = "ERR0-3 Did not boot";
const QString cShutdownPromptWait = "* Waiting up to 10 seconds for the command prompt.\n----> Fail\n";
const QString cLostPrompt = "Power Off | Lost the serial console. Flip the main power switch to the off position, "
                            "then check the serial cable and the USB serial adapter.";
const QString cUnresponsivePrompt = "Power Off | Board unresponsive. Flip the main power switch to the off position.";
const QString cScriptLaunch = "./run_usb3_test.sh\n";
constexpr int cCameraStepIndex = 9;
constexpr int cGrabStepIndex = 10;

// A folder nothing can be written into any more, even by root: a read-only
// bind mount in the test's own mount namespace (made in main), else the
// permission bits.
bool makeReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() == 0) {
        if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        return mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::setPermissions(folder + name, QFile::ReadOwner);
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
}

void releaseReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() == 0)
        umount2(path.constData(), MNT_DETACH);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool isDialogStep(tcTestStep* step)
{
    return qobject_cast<tcTestPrompt*>(step) || qobject_cast<tcTestQuestion*>(step);
}
} // namespace

class tst_FaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void serialPortUnusable_data();
    void serialPortUnusable();
    void boardMisbehaves_data();
    void boardMisbehaves();
    void cameraFaults_data();
    void cameraFaults();
    void logFolderVanishes();
    void logFolderReadOnly();
    void settingsOfWrongTypes_data();
    void settingsOfWrongTypes();
    void cancelAtEveryStep_data();
    void cancelAtEveryStep();
    void cancelInsideScriptQuestion();
    void consoleLostMidScript_data();
    void consoleLostMidScript();
    void boardRestartsMidScript();
};

void tst_FaultMatrix::serialPortUnusable_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("serial port missing") << false;
    QTest::newRow("serial port busy") << true;
}

void tst_FaultMatrix::serialPortUnusable()
{
    QFETCH(bool, busy);
    FaultBench b;
    b.addGoodAnswers();
    QSerialPort holder(b.harness().board().slavePath());
    if (busy)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    else
        b.harness().usePort("/dev/fixture-no-such-port");
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    QCOMPARE(b.panel()->failureList(), QStringList{"ERR0-0 Error opening serial port"});
    QVERIFY(!b.harness().statusText().contains("Power Override Test"));
    b.report(QTest::currentDataTag(), b.recordsSummary());
}

void tst_FaultMatrix::boardMisbehaves_data()
{
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QByteArray>("beforeScript");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("board spews garbage") << QByteArray("\x1b[2J\xff\xfe#%&*~") << QByteArray() << false;
    QTest::newRow("board sends a 1 MiB line without a line feed") << QByteArray() << QByteArray(1 << 20, 'x') << false;
    QTest::newRow("board answers with CRLF") << QByteArray() << QByteArray() << true;
}

// A board that talks oddly but does its job: the run goes through.
void tst_FaultMatrix::boardMisbehaves()
{
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, beforeScript);
    QFETCH(bool, crlf);
    FaultBoard::tcFaults faults;
    faults.noise = noise;
    faults.beforeScript = beforeScript;
    faults.crlf = crlf;
    FaultBench b(faults);
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Succeeded");
    QCOMPARE(b.record().value(4), QString("12"));
    b.report(QTest::currentDataTag(), b.recordsSummary());
}

void tst_FaultMatrix::cameraFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expectedFailure");
    QTest::newRow("camera never opened (operator cancels)") << "never opened" << cReasonFailure;
    QTest::newRow("camera closed during the capture") << "closed" << "ERR250-1 Error capturing USB 3 frame";
    QTest::newRow("camera delivers no frame") << "no frame" << "ERR250-1 Error capturing USB 3 frame";
    QTest::newRow("camera frame of the wrong size") << "size" << "ERR250-4 Captured frame does not match";
}

void tst_FaultMatrix::cameraFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, expectedFailure);
    FaultBench b;
    tcSimCamera::tcFaults cameraFaults;
    if (fault == "never opened") {
        // OK pressed, the device left closed; the step waits for it (it has
        // no time-out), so the operator cancels.
        b.operatorRules().press("(File->Open Device)", QMessageBox::Ok);
        b.atStep(cCameraStepIndex, [&b] {
            QTimer::singleShot(1000, b.panel(), [&b] { b.harness().clickRun(); });
        });
    } else if (fault == "closed") {
        b.atStep(cGrabStepIndex, [&b] { b.camera().close(); });
    } else if (fault == "no frame") {
        cameraFaults.noFrame = true;
    } else {
        cameraFaults.frameSize = QSize(640, 480);
    }
    b.camera().setFaults(cameraFaults);
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    QVERIFY2(!b.panel()->failureList().filter(expectedFailure).isEmpty(),
             qPrintable(b.panel()->failureList().join("\n")));
    // Whatever happened to the camera, the booted board was powered off.
    QVERIFY(b.harness().consolePane()->toPlainText().contains("System halted"));
    b.report(QTest::currentDataTag(), b.recordsSummary());
}

// The folder is deleted while the run goes: the run ends normally and each
// file that cannot be written is named to the operator.
void tst_FaultMatrix::logFolderVanishes()
{
    FaultBench b;
    b.addGoodAnswers();
    const QString workOrderParent = b.harness().logBase() + "/12-34";
    b.atStep(0, [&] { QVERIFY(QDir(workOrderParent).removeRecursively()); });
    b.run();

    QString why;
    QVERIFY2(b.isIdleAndUnlocked(&why), qPrintable(why));
    QCOMPARE(b.summaryWord(), QString("Failed"));
    const QStringList critical = b.harness().answers().systemMessages().filter("critical: ");
    QCOMPARE(critical.size(), 4);
    QVERIFY(critical[0].startsWith("critical: Cannot open connection log: " + b.harness().logFolder() + "Connection-57-"));
    QVERIFY(critical[1].startsWith("critical: Cannot open console log: " + b.harness().logFolder() + "Console-57-"));
    QVERIFY(critical[2].startsWith("critical: Cannot open summary log: " + b.harness().logFolder() + "WO 12-34-567 "));
    QVERIFY(critical[3].startsWith("critical: Cannot write run export: " + b.harness().logFolder() + "Run-57-"));
    QVERIFY(!QDir(workOrderParent).exists());
    b.report("log folder vanishes after the run starts", "none (folder gone; each file named to the operator)");
}

// Read-only from the first step on: the files cannot be opened at the end,
// and the operator is told; the status log written as the run went stays,
// and the console log, which is the file that grew with the run, is whole.
void tst_FaultMatrix::logFolderReadOnly()
{
    FaultBench b;
    b.addGoodAnswers();
    const QString folder = b.harness().logFolder();
    bool readOnly = false;
    b.atStep(0, [&] { readOnly = makeReadOnly(folder); });
    b.run();
    const QString statusFile = b.harness().filesInLogFolder().filter("Connection-").value(0);
    const QString statusOnDisk = b.harness().readFile(statusFile);
    const QString consoleFile = b.harness().filesInLogFolder().filter("Console-").value(0);
    const QString consoleOnDisk = b.harness().readFile(consoleFile);
    const QString records = b.recordsSummary();
    releaseReadOnly(folder);
    if (!readOnly)
        QSKIP("cannot make a folder read-only here");

    QString why;
    QVERIFY2(b.isIdleAndUnlocked(&why), qPrintable(why));
    QCOMPARE(b.summaryWord(), QString("Failed"));
    const QStringList critical = b.harness().answers().systemMessages().filter("critical: ");
    QCOMPARE(critical.size(), 3);
    QVERIFY(critical[0].startsWith("critical: Cannot open connection log: "));
    QVERIFY(critical[1].startsWith("critical: Cannot open summary log: "));
    QVERIFY(critical[2].startsWith("critical: Cannot write run export: "));
    // Kept as it went, the status log holds the whole run, summary included.
    QCOMPARE(statusOnDisk, b.harness().statusText());
    QVERIFY(consoleOnDisk.contains("System halted"));
    QCOMPARE(QString(consoleOnDisk).remove('\n'), b.harness().consolePane()->toPlainText().remove('\n'));
    b.report("log folder read-only after the run starts", records + " (kept as the run went; no CSV, named to the operator)");
}

void tst_FaultMatrix::settingsOfWrongTypes_data()
{
    QTest::addColumn<QVariant>("insertions");
    QTest::addColumn<QVariant>("daughterCards");
    QTest::newRow("settings: text where a map is expected") << QVariant("many") << QVariant("none");
    QTest::newRow("settings: a list where a map is expected")
        << QVariant(QStringList{"1234", "4321"}) << QVariant(QStringList{"x"});
    QTest::newRow("settings: non-numbers in the wear tables")
        << QVariant(QVariantMap{{"1234", "lots"}, {"4321", "12abc"}}) << QVariant(QVariantMap{{"1234", "x"}});
}

// A damaged store is read as no counts; the run goes through and the counts
// written back are numbers again.
void tst_FaultMatrix::settingsOfWrongTypes()
{
    QFETCH(QVariant, insertions);
    QFETCH(QVariant, daughterCards);
    FaultBench b;
    {
        QSharedPointer<tcSettings> store = tcSettings::getSettings();
        store->beginGroup("TestFixture");
        store->setValue("port", b.harness().board().slavePath());
        store->setValue("LogDir", b.harness().logBase());
        store->setValue("insertions", insertions);
        store->setValue("daughterCards", daughterCards);
        store->endGroup();
        store->sync();
    }
    b.panel()->loadSettings();
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Succeeded");
    QCOMPARE(b.record().value(11), QString("1"));
    QCOMPARE(b.record().value(13), QString("1"));
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->sync();
    const QVariantMap stored = store->value("TestFixture/insertions").toMap();
    QCOMPARE(stored.value("4321").toString(), QString("1"));
    QCOMPARE(stored.value("1234").toString(), QString("1"));
    b.report(QTest::currentDataTag(), b.recordsSummary() + " (wear counts stored as numbers)");
}

void tst_FaultMatrix::cancelAtEveryStep_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("booted");
    // Booted from the login on, until "System halted" was seen.
    for (int index = 0; index < 17; ++index)
        QTest::addRow("cancel at step %d of 17", index + 1) << index << (index >= 6 && index <= 15);
}

// The operator cancels while step `index` runs: in its own dialog where it
// has one (Cancel, then Yes), otherwise with the panel's button.
void tst_FaultMatrix::cancelAtEveryStep()
{
    QFETCH(int, index);
    QFETCH(bool, booted);
    const QMap<int, QString> dialogs = {{0, "Ensure the main power switch"}, {1, "Did the camera remain off?"},
                                        {2, "Did the camera turn on?"},      {3, "valid color bars"},
                                        {4, "Disable the resistor box"},     {9, "(File->Open Device)"},
                                        {12, "(File->Close Device)"},        {16, "Board halted."}};
    FaultBench b;
    QVERIFY(b.step(index));
    QCOMPARE(isDialogStep(b.step(index)), dialogs.contains(index) && index != 9 && index != 12);
    if (dialogs.contains(index))
        b.operatorRules().press(dialogs.value(index), QMessageBox::Cancel);
    else
        b.atStep(index, [&b] { b.harness().clickRun(); });
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    const QString status = b.harness().statusText();
    QVERIFY(status.contains("Are you sure you want to cancel the test? [Yes]\n\nCancelling tests...\n"));
    QVERIFY2(b.panel()->failureList().contains(cReasonFailure), qPrintable(b.panel()->failureList().join("\n")));
    QVERIFY(b.record().value(7).contains(FaultBench::cReasonCode + " "));
    QCOMPARE(status.contains(cShutdownHeader), booted);
    // A stopped run still ends with a full bar.
    QCOMPARE(b.harness().progress()->value(), 100);
    b.report(QTest::currentDataTag(), b.recordsSummary() + (booted ? " (shutdown sequence run)" : ""));
}

// Cancel in the board script's own question: the script is answered No and
// interrupted, then the booted board is powered off.
void tst_FaultMatrix::cancelInsideScriptQuestion()
{
    FaultBench b;
    b.operatorRules().press("Is the LED on?", QMessageBox::Cancel);
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    const QString status = b.harness().statusText();
    QVERIFY(status.contains("* Is the LED on? [Cancel]\n"));
    QVERIFY(status.contains(cShutdownHeader));
    QVERIFY(b.harness().board().received().contains("No\n\x03"));
    QCOMPARE(b.panel()->failureList().value(0), cReasonFailure);
    b.report("cancel confirmed inside the board script's question", b.recordsSummary() + " (shutdown sequence run)");
}

void tst_FaultMatrix::consoleLostMidScript_data()
{
    QTest::addColumn<bool>("adapterPulled");
    QTest::newRow("console lost mid-script (board's side closes)") << false;
    QTest::newRow("console lost mid-script (adapter pulled: resource error)") << true;
}

// The console goes as the script starts: the listener, then each step of
// the engine's shutdown, fails at once; the records carry the loss once and
// the operator is told to switch off and check the cable and adapter. The
// adapter back under the same name (a new pseudo-terminal behind the same
// link), the next run in the same panel passes.
void tst_FaultMatrix::consoleLostMidScript()
{
    QFETCH(bool, adapterPulled);
    QTemporaryDir links;
    const QString adapter = links.filePath("ttyUSB0");
    FaultBoard::tcFaults faults;
    faults.closeOnScript = !adapterPulled;
    FaultBench b(faults);
    QVERIFY(QFile::link(b.harness().board().slavePath(), adapter));
    b.harness().usePort(adapter);
    if (adapterPulled) {
        // No device here raises it: the port's own error signal is raised, as
        // the port raises it when its device is pulled out.
        QObject::connect(&b.harness().board(), &PtyBoard::dataReceived, b.panel(), [&b] {
            if (b.harness().board().received().endsWith(cScriptLaunch.toUtf8()) && b.panel()->isSerialPortOpen())
                emit b.panel()->findChild<QSerialPort*>()->errorOccurred(QSerialPort::ResourceError);
        });
    }
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    const QString lost = "ERR0-7 Lost the serial console on " + adapter;
    QCOMPARE(b.panel()->failureList(), QStringList{lost});
    QCOMPARE(b.record().value(7), QString("ERR0-7 "));
    const QString status = b.harness().statusText();
    // The panel's notice of the loss, then the listener's end.
    QVERIFY2(status.contains("* Listening for tag 'TESTFIXTURE' with 45 second timeout\n* Lost the serial console: the "
                             "board's side of " + adapter + " went away (cable or adapter unplugged). No more output "
                             "from the board can arrive; each step that needs the console fails at once.\n"
                             "----> Fail\n"),
             qPrintable(status));
    QVERIFY2(status.contains(cShutdownHeader + "\n+" + QString(79, '-') + "\n\n" + cShutdownPromptWait),
             qPrintable(status));
    QVERIFY(!status.contains("Timed out"));
    QCOMPARE(b.harness().answers().seen().last(), cLostPrompt);
    QVERIFY(!b.harness().answers().seen().join('\n').contains("Is the LED on?"));
    QVERIFY(status.endsWith("Failures Detected:\n    " + lost + "\n"));
    b.report(QTest::currentDataTag(), b.recordsSummary() + " (shutdown steps fail at once)");

    // The adapter is back, under the same name.
    PtyBoard returned;
    QVERIFY(returned.isOpen());
    QVERIFY(QFile::remove(adapter));
    QVERIFY(QFile::link(returned.slavePath(), adapter));
    FaultBoard healthy(returned, FaultBoard::tcFaults());
    b.harness().serialSpin()->setValue(EngineHarness::cDeviceSerial);
    healthy.powerUp();
    b.harness().clickRun();

    QString why;
    QVERIFY2(b.isIdleAndUnlocked(&why), qPrintable(why));
    QCOMPARE(b.summaryWord(), QString("Succeeded"));
    QVERIFY(b.panel()->failureList().isEmpty());
    QVERIFY(healthy.halted());
    const QStringList lines = b.harness().summaryLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last().split(',').value(6), QString("True"));
}

// The board restarts as its script starts: the listener fails at once on
// the kernel's word, the shutdown does not wait for a shell that is gone
// nor type "poweroff" at the login prompt, and the records carry the
// restart once.
void tst_FaultMatrix::boardRestartsMidScript()
{
    FaultBoard::tcFaults faults;
    faults.restartOnScript = true;
    FaultBench b(faults);
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    const QString restarted = "ERR0-8 The board restarted during the test";
    QCOMPARE(b.panel()->failureList(), QStringList{restarted});
    QCOMPARE(b.record().value(7), QString("ERR0-8 "));
    const QString status = b.harness().statusText();
    QVERIFY(status.contains("* Listening for tag 'TESTFIXTURE' with 45 second timeout\n----> Fail\n"));
    QVERIFY2(status.contains(cShutdownPromptWait), qPrintable(status));
    QVERIFY(!status.contains("Timed out"));
    QCOMPARE(b.harness().answers().seen().last(), cUnresponsivePrompt);
    const QByteArray wire = b.harness().board().received();
    const QByteArray afterLaunch = wire.mid(wire.indexOf(cScriptLaunch.toUtf8()) + cScriptLaunch.size());
    QVERIFY2(!afterLaunch.contains("poweroff") && !afterLaunch.contains('\x03'), afterLaunch);
    b.report("board restarts mid-script", b.recordsSummary() + " (shutdown steps fail at once)");
}

int main(int argc, char** argv)
{
    // Root ignores permission bits: a private mount namespace lets the
    // read-only case use a read-only bind mount without touching the host.
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    QApplication app(argc, argv);
    tst_FaultMatrix test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faultmatrix.moc"
