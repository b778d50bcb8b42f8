// What a run is set up with at its start, through the real panel: the
// station's limits file (a malformed or unreadable one refuses the run
// before anything of it is made, naming the line), the run's mode (the
// setting, debug mode making a run engineering, an unknown word refusing
// the run), and the trace the run's record and journal carry.
#include "engineharness.h"
#include "controller/settingskeys.h"
#include "records/tcrunjournal.h"
#include "tcsettings.h"
#include "tnbuildinfo.h"
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The header row a limits file must start with, byte for byte; each row below it must split into
// the same five comma-separated fields.
const QByteArray cHeader = "part_number,name,low,high,unit\n";
// A single valid limit row under the header; when this file is in use, a run's trace is expected
// to carry the SHA-256 of exactly these bytes.
const QByteArray cGoodLimits = cHeader + "*,VDD_3V3,3.135,3.465,V\n";
// Title of the input box that opens when the debug box is clicked; enterDebugMode queues its
// answer under this title.
const QString cPasswordBox = "Enter Password";
// The panel's password when the store holds none.
const QString cDefaultPassword = "plovertin";
// Every refusal message begins with this text; the rows' messages are matched against what follows
// it with startsWith, so any text after the expected part is not compared.
const QString cRefused = "critical: The run was not started: ";


// Gives lowercase hex, 64 characters for SHA-256, the form the trace's hash fields are compared
// against.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns the whole file, or an empty array when it cannot be opened, so callers can test for an
// unreadable file with isEmpty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Each slot gets a fresh EngineHarness and station folder from init, and both are dropped in
// cleanup, so no setting file or count carries over between rows.
class tst_RunSetup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedBeforeAnythingIsMade_data();
    void refusedBeforeAnythingIsMade();
    void healthyLookAlikesRun_data();
    void healthyLookAlikesRun();
    void runMode_data();
    void runMode();
    void traceInTheRecordAndTheJournal();

private:
    // Writes to limits.csv in the station folder, replacing any earlier content, and returns its
    // path; it returns an empty path when the open fails or fewer bytes are written than given.
    QString writeLimits(const QByteArray& content);
    // Presses Run Tests; whether a run took place.
    bool runOnce();
    // The password answer is queued before the click, because the box opens during it; the test
    // fails here unless the box ends up checked and every queued answer was used.
    void enterDebugMode();

    std::unique_ptr<EngineHarness> h;
    std::unique_ptr<QTemporaryDir> station;
};

void tst_RunSetup::init()
{
    h = std::make_unique<EngineHarness>();
    // The station's own files, apart from the records of its runs.
    station = std::make_unique<QTemporaryDir>();
    // An invalid temporary folder stops the test before any limits file is written into it.
    QVERIFY(station->isValid());
}

void tst_RunSetup::cleanup()
{
    h.reset();
    station.reset();
}

QString tst_RunSetup::writeLimits(const QByteArray& content)
{
    // The name never changes, so the mended write later in a test overwrites the bad file at the
    // very path the setting already names.
    const QString path = station->filePath("limits.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

bool tst_RunSetup::runOnce()
{
    // One scripted step that passes, so a run that starts needs no answers and ends on its own.
    h->useSteps({h->scripted(ePass)});
    // Each run ends with the serial number cleared for the next board.
    h->serialSpin()->setValue(EngineHarness::cDeviceSerial);
    // Comparing the count of ended runs before and after the click tells a refused start
    // (unchanged) from a run that ended (one more); this works only because clickRun returns after
    // the run is over.
    const int before = h->panel()->runsEnded();
    h->clickRun();
    return h->panel()->runsEnded() == before + 1;
}

void tst_RunSetup::enterDebugMode()
{
    h->answers().input(cPasswordBox, cDefaultPassword);
    // Looked up by object name; if the panel's widget is renamed, box is null.
    auto* box = h->panel()->findChild<QCheckBox*>("debugModeCheckBox");
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(h->answers().allAnswered());
}

void tst_RunSetup::refusedBeforeAnythingIsMade_data()
{
    // The limitsPath "<written>" means the limits bytes are written to the station folder and the
    // path that results replaces "<written>" in the expected message as well.
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<QString>("limitsPath");
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QString>("message");

    const QString written = "<written>";
    const QVariant simulation("simulation");
    QTest::newRow("bad bound on line 3")
        << cHeader + "*,VDD_3V3,3.135,3.465,V\n*,VBUS,4.75,5,25,V\n" << written << simulation
        << "the station's limits file <written> (setting TestFixture/limitsFile): line 3: 6 fields, expected 5";
    // Blank lines keep their numbers: header 1, blank 2, first VDD_3V3 row 3, blank 4, repeat 5.
    // The repeat is caught by part number and name together, although its bounds differ.
    QTest::newRow("blank lines count")
        << cHeader + "\n*,VDD_3V3,3.135,3.465,V\n\n*,VDD_3V3,3,4,V\n" << written << simulation
        << "the station's limits file <written> (setting TestFixture/limitsFile): line 5: part number '*' and "
           "name 'VDD_3V3' already on line 3";
    QTest::newRow("wrong header")
        << QByteArray("part,name,low,high,unit\n") << written << simulation
        << "the station's limits file <written> (setting TestFixture/limitsFile): line 1: header is not "
           "part_number,name,low,high,unit";
    QTest::newRow("empty file")
        << QByteArray() << written << simulation
        << "the station's limits file <written> (setting TestFixture/limitsFile): line 1: no header; expected "
           "part_number,name,low,high,unit";
    // Only the text up to "cannot be read: " is matched, so the reason the file system gives is
    // not compared.
    QTest::newRow("missing file")
        << QByteArray() << "/nonexistent/limits.csv" << simulation
        << "the station's limits file /nonexistent/limits.csv (setting TestFixture/limitsFile): cannot be read: ";
    // The limits are good here, so only the mode is at fault; the mode is matched case by case, so
    // "Production" is refused while "production" runs.
    QTest::newRow("unknown run mode")
        << cGoodLimits << written << QVariant("Production")
        << "the setting TestFixture/runMode is 'Production'; it must be one of production, engineering, simulation";
    // No limits path at all, and the misspelt mode is still refused.
    QTest::newRow("run mode misspelt, no limits file")
        << QByteArray() << QString() << QVariant("simulated")
        << "the setting TestFixture/runMode is 'simulated'; it must be one of production, engineering, simulation";
}

void tst_RunSetup::refusedBeforeAnythingIsMade()
{
    QFETCH(QByteArray, limits);
    QFETCH(QString, limitsPath);
    QFETCH(QVariant, mode);
    QFETCH(QString, message);

    const QString path = limitsPath == "<written>" ? writeLimits(limits) : limitsPath;
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, path);
    TestEnv::setFixture(tnSettingsKeys::cRunModeKey, mode);
    h->panel()->reloadWearTables();
    // Reloaded first so the snapshot reflects what is stored, letting the later comparison show
    // the refused start added no insertion.
    const QMap<QString, int> wearBefore = h->panel()->insertionTable();

    QVERIFY(!runOnce());
    const QStringList messages = h->answers().systemMessages();
    QCOMPARE(messages.size(), 1);
    // The row's placeholder is swapped for the real temporary path before the prefix test.
    QVERIFY2(messages.first().startsWith(cRefused + QString(message).replace("<written>", path)),
             qPrintable(messages.first()));
    // Nothing of the run: no files, no count, no journal, no row; no
    // question was asked, and the panel takes the next run.
    QVERIFY(h->answers().seen().isEmpty());
    // Hidden entries are listed too, so not even a dot-file may be left behind in the log folder.
    QCOMPARE(QDir(h->logBase()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(tcRunJournal::stationFolder()).entryList(QDir::Files), QStringList());
    // Reloaded again so a count that reached storage but not the table would still show up as a
    // difference.
    h->panel()->reloadWearTables();
    QCOMPARE(h->panel()->insertionTable(), wearBefore);
    QVERIFY(h->button()->isEnabled());
    QCOMPARE(h->button()->text(), QString("Run Tests"));
    QVERIFY(h->lineEdit("workOrderLineEdit")->isEnabled());

    // Mended, the next start runs.
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, writeLimits(cGoodLimits));
    TestEnv::setFixture(tnSettingsKeys::cRunModeKey, "simulation");
    // The refusal is cleared so the next check sees only messages from the mended run.
    h->answers().clearSystemMessages();
    QVERIFY(runOnce());
    QCOMPARE(h->answers().systemMessages(), QStringList());
    // The hash of the good bytes shows that this start read the file again instead of reusing the
    // earlier bad one.
    QCOMPARE(h->panel()->lastRunRecord().trace.limitsFileSha256, sha256(cGoodLimits));
}

// Files and words that look like a problem but are not one run.
void tst_RunSetup::healthyLookAlikesRun_data()
{
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QString>("expectedMode");

    // UTF-8 byte-order mark, CR LF endings, a blank line, blanks around a quoted name, an empty
    // high bound and a quoted unit holding a comma, which still counts as one field, so the row
    // has five.
    QTest::newRow("byte-order mark, CR LF, blank and quoted lines")
        << "\xef\xbb\xbf" + cHeader.trimmed() + "\r\n\r\n\"*\", \"VDD_3V3\" ,3.135,,\"m, V\"\r\n" << QVariant("simulation")
        << "simulation";
    QTest::newRow("header only: no limits at all") << cHeader << QVariant("engineering") << "engineering";
    // Blanks around the mode word are trimmed before it is matched.
    QTest::newRow("mode with blanks around it") << cGoodLimits << QVariant(" simulation ") << "simulation";
    // An empty setting falls back to production, as no setting does.
    QTest::newRow("mode set empty") << cGoodLimits << QVariant("") << "production";
}

void tst_RunSetup::healthyLookAlikesRun()
{
    QFETCH(QByteArray, limits);
    QFETCH(QVariant, mode);
    QFETCH(QString, expectedMode);
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, writeLimits(limits));
    TestEnv::setFixture(tnSettingsKeys::cRunModeKey, mode);
    QVERIFY(runOnce());
    QCOMPARE(h->answers().systemMessages(), QStringList());
    QVERIFY(h->panel()->lastRunPassed());
    QCOMPARE(h->panel()->lastRunRecord().trace.runMode, expectedMode);
    // The hash covers the file as written, so the byte-order mark and CR LF bytes are part of it.
    QCOMPARE(h->panel()->lastRunRecord().trace.limitsFileSha256, sha256(limits));
}

void tst_RunSetup::runMode_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("mode");
    // A null QVariant stands for the setting not being there at all, which is different from an
    // empty string.
    const QVariant absent;
    QTest::newRow("no setting: production") << absent << false << "production";
    QTest::newRow("production") << QVariant("production") << false << "production";
    QTest::newRow("engineering") << QVariant("engineering") << false << "engineering";
    QTest::newRow("simulation") << QVariant("simulation") << false << "simulation";
    // Debug mode turns every setting, whether absent, production or simulation, into engineering.
    QTest::newRow("debug mode, no setting") << absent << true << "engineering";
    QTest::newRow("debug mode, production") << QVariant("production") << true << "engineering";
    QTest::newRow("debug mode, simulation") << QVariant("simulation") << true << "engineering";
}

void tst_RunSetup::runMode()
{
    QFETCH(QVariant, setting);
    QFETCH(bool, debug);
    QFETCH(QString, mode);
    TestEnv::setFixture(tnSettingsKeys::cRunModeKey, setting);
    if (debug)
        enterDebugMode();
    QVERIFY(runOnce());
    QCOMPARE(h->panel()->lastRunRecord().trace.runMode, mode);
    // Read at each start: debug mode left, the setting counts again.
    if (debug) {
        h->panel()->findChild<QCheckBox*>("debugModeCheckBox")->click();
        QVERIFY(runOnce());
        // With debug mode off, an absent setting gives production; otherwise the setting's own
        // word.
        QCOMPARE(h->panel()->lastRunRecord().trace.runMode, setting.isNull() ? "production" : setting.toString());
    }
}

void tst_RunSetup::traceInTheRecordAndTheJournal()
{
    const QString limits = writeLimits(cGoodLimits);
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, limits);
    TestEnv::setFixture(tnSettingsKeys::cRunModeKey, "simulation");
    // The journal's first event, as it is on disk while the run goes.
    QString journal;
    // The action runs inside the step while the journal is still on disk, and keeps its first line
    // only if exactly one journal is there; otherwise journal stays empty and the checks below
    // fail.
    h->useSteps({h->scripted(ePass)->withAction([&journal] {
        const QDir folder(tcRunJournal::stationFolder());
        const QStringList names = folder.entryList({"*.journal"}, QDir::Files);
        if (names.size() == 1)
            journal = QString::fromUtf8(fileBytes(folder.filePath(names.first()))).section('\n', 0, 0);
    })});
    h->clickRun();
    QVERIFY(h->panel()->lastRunPassed());

    const tcRunTrace trace = h->panel()->lastRunRecord().trace;
    // Checked against a literal and against tnBuildInfo, so a change to either one shows here.
    QCOMPARE(trace.pluginVersion, QString("0.0.1"));
    QCOMPARE(trace.pluginVersion, tnBuildInfo::pluginVersion());
    // Twelve lowercase hex digits with an optional "-modified", or a dotted number followed by
    // "-nogit"; \A and \z make the pattern cover the whole string.
    QVERIFY2(QRegularExpression("\\A([0-9a-f]{12}(-modified)?|[0-9.]+-nogit)\\z").match(trace.buildId).hasMatch(),
             qPrintable(trace.buildId));
    // The image the check compares with, as the build made it.
    const QByteArray reference =
        fileBytes(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/../plugins/testfixtureplugin/ref_imgs/usb3_ref_img.png");
    QVERIFY(!reference.isEmpty());
    QCOMPARE(trace.referenceImageSha256, sha256(reference));
    QCOMPARE(trace.limitsFileSha256, sha256(cGoodLimits));
    QCOMPARE(trace.runMode, QString("simulation"));

    // The trace is in the journal's first line under a "trace" key, with each value below written
    // as a quoted string.
    QVERIFY2(journal.contains("\"trace\""), qPrintable(journal));
    for (const QString& value : {trace.buildId, trace.referenceImageSha256, trace.limitsFileSha256, trace.runMode})
        QVERIFY2(journal.contains('"' + value + '"'), qPrintable(value + " not in " + journal));

    // No limits file: no hash of one.
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, QVariant());
    QVERIFY(runOnce());
    QCOMPARE(h->panel()->lastRunRecord().trace.limitsFileSha256, QString());
    // Without a limits file the run still goes ahead, and the reference image hash is unchanged.
    QCOMPARE(h->panel()->lastRunRecord().trace.referenceImageSha256, sha256(reference));
}

QTEST_MAIN(tst_RunSetup)
#include "tst_runsetup.moc"
