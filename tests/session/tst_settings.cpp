// The persisted settings through a real INI store, the stored port that is
// gone, damaged stored values, the log path chooser and the log path check.
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include <QFileDialog>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace session;

namespace {
// The INI group that store() writes into and the tests read back from, so it must match the group
// the panel uses.
const char* const cGroup = "TestFixture";
const QString cBadPath = "warning: Please select a valid log file path.";
// The answerer matches message boxes by caption, so these captions must match the panel's text
// exactly.
const QString cRelativeBox = "Relative Log Files Base Path";
const QString cBrowseCaption = "Choose Log Files Base Path";
// A port name that is not expected among the listed ports, so storing it makes the panel's stored
// port go missing.
const QString cGonePort = "ttyGoneSinceLastShift";
using tCounts = QMap<QString, int>;
} // namespace

// Each test runs in a fresh TestEnv with its own settings file and working directory, so nothing a
// panel saves carries over into the next test.
class tst_Settings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyStore();
    void roundTrip();
    void storedPortMissingWarnsOnce();
    void portGivenToThePanel_data();
    void portGivenToThePanel();
    void damagedStoredValues_data();
    void damagedStoredValues();
    void browseKeepsChoiceWhenCancelled();
    void logPathCheck_data();
    void logPathCheck();

private:
    void store(const QString& key, const QVariant& value);
    // The panel reads the store when it is built and writes it when it is destroyed, so building a
    // panel after store() and resetting it before a read are both needed.
    void makePanel() { panel = std::make_unique<tcTestFixtureControlWidget>(nullptr); }
    QLineEdit* logPath() { return lineEdit(panel.get(), "logPathLineEdit"); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    // init changes the process's current directory, which relative log paths are resolved against;
    // cleanup restores it from here.
    QString savedCurrentDir;
};

// Order matters: the environment must exist before the current directory can move into it, and the
// answerer must be in place before any panel can raise a box.
void tst_Settings::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    savedCurrentDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(env->path(QString())));
    answerer = std::make_unique<DialogAnswerer>();
}

// The panel goes first so that it saves while the environment still exists, and the old directory
// is restored before the environment is removed so the temporary folder is not the current one at
// that point.
void tst_Settings::cleanup()
{
    panel.reset();
    answerer.reset();
    QDir::setCurrent(savedCurrentDir);
    env.reset();
}

// Writes straight into the panel's INI file and closes it when the QSettings goes out of scope, so
// the value is on disk before the next panel is built.
void tst_Settings::store(const QString& key, const QVariant& value)
{
    QSettings settings(env->settingsFile(), QSettings::IniFormat);
    settings.beginGroup(cGroup);
    settings.setValue(key, value);
    settings.endGroup();
}

// With an empty store there is no stored port at all.
void tst_Settings::emptyStore()
{
    makePanel();
    QCOMPARE(logPath()->text(), QString());
    QVERIFY(panel->insertionTable().isEmpty());
    QVERIFY(panel->daughterCardTable().isEmpty());
    panel->show();
    // Only a listed port can stand in for the (empty) stored one.
    const bool portsListed = portBox(panel.get())->count() > 0;
    // The warning comes after show() returns, so QTRY_COMPARE polls for it; with ports listed the
    // empty stored port counts as missing and one warning names the fallback, with none there is
    // nothing to fall back on and no message.
    QTRY_COMPARE(answerer->systemMessages().size(), portsListed ? 1 : 0);
}

// What one panel saves, the next one reads.
void tst_Settings::roundTrip()
{
    PtyBoard board;
    QVERIFY(board.isOpen());
    const QString logDir = env->path("records");
    // Before the run, main board 1234 has 17 insertions and daughter card 77 has 3, and main board
    // 1234 is paired with daughter card 76.
    store("insertions", QVariantMap{{"1234", 17}, {"77", 3}});
    store("daughterCards", QVariantMap{{"1234", 76}});

    makePanel();
    selectPort(panel.get(), board.slavePath());
    logPath()->setText(logDir);
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(1234);
    spinBox(panel.get(), cDaughterCardSerialBox)->setValue(77);
    // One counted insertion takes 1234 from 17 to 18 and 77 from 3 to 4, and pairs main board 1234
    // with daughter card 77 in place of 76.
    panel->countInsertions();
    const QString portName = panel->serialPortName();
    QVERIFY(!portName.isEmpty());
    // Destroying the panel saves; the file is then read in its own scope so that reader is closed
    // before the next panel opens the same file.
    panel.reset();

    {
        QSettings saved(env->settingsFile(), QSettings::IniFormat);
        saved.beginGroup(cGroup);
        QCOMPARE(saved.value("port").toString(), portName);
        QCOMPARE(saved.value("LogDir").toString(), logDir);
        QCOMPARE(saved.value("insertions").toMap(), (QVariantMap{{"1234", 18}, {"77", 4}}));
        QCOMPARE(saved.value("daughterCards").toMap(), (QVariantMap{{"1234", 77}}));
    }

    makePanel();
    QCOMPARE(logPath()->text(), logDir);
    QCOMPARE(panel->insertionTable(), (QMap<QString, int>{{"1234", 18}, {"77", 4}}));
    QCOMPARE(panel->daughterCardTable(), (QMap<QString, int>{{"1234", 77}}));
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(1234);
    // Picking a serial fills the count box from the table that was read back, here 18 for 1234.
    QCOMPARE(spinBox(panel.get(), cMainBoardCountBox)->value(), 18);
}

// Building the panel gives no warning; it comes only once the panel is shown, and showing it again
// must not repeat it.
void tst_Settings::storedPortMissingWarnsOnce()
{
    store("port", cGonePort);
    makePanel();
    QCOMPARE(answerer->systemMessages(), QStringList());

    panel->show();
    const QString fallback = portBox(panel.get())->currentText();
    QTRY_COMPARE(answerer->systemMessages(),
                 QStringList{"warning: Can't find last used serial port: " + cGonePort
                             + ".\nFalling back on port: " + fallback
                             + ".\nCheck the Connection tab to update the serial port."});
    panel->hide();
    panel->show();
    // Waits long enough for a second, delayed warning to appear if one were sent, so the count of
    // one is meaningful.
    QTest::qWait(50);
    QCOMPARE(answerer->systemMessages().size(), 1);
}

// A port the system does not list (a pseudo-terminal, a by-id link) given
// to the panel: it is listed and kept through a rescan under the name the
// store keeps, so giving it again at the next start is no missing port.
void tst_Settings::portGivenToThePanel_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("listedAs");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warns");

    // A path given with its /dev/ prefix is listed without it, and that shorter name is what the
    // store keeps; when the store already holds that name, nothing is missing and nothing is
    // warned.
    QTest::newRow("pseudo-terminal, stored last time") << "/dev/pts/57" << "pts/57" << "pts/57" << false;
    QTest::newRow("by-id link, stored last time")
        << "/dev/serial/by-id/usb-Fixture_Console_A1-if00-port0" << "serial/by-id/usb-Fixture_Console_A1-if00-port0"
        << "serial/by-id/usb-Fixture_Console_A1-if00-port0" << false;
    // Here the stored port is gone; the delayed warning names the given port as the fallback,
    // because by then it is the current one.
    QTest::newRow("another port stored") << "/dev/pts/57" << "pts/57" << cGonePort << true;
}

void tst_Settings::portGivenToThePanel()
{
    QFETCH(QString, given);
    QFETCH(QString, listedAs);
    QFETCH(QString, stored);
    QFETCH(bool, warns);
    store("port", stored);
    makePanel();
    panel->show();
    panel->addSerialPort(given);
    QCOMPARE(portBox(panel.get())->currentText(), listedAs);
    QCOMPARE(panel->serialPortName(), listedAs);

    // A rescan lists what the system finds, yet the given port must stay listed and selected.
    panel->findChild<QPushButton*>("serialRescanButton")->click();
    QCOMPARE(portBox(panel.get())->currentText(), listedAs);
    QCOMPARE(panel->serialPortName(), listedAs);

    const QStringList warning{"warning: Can't find last used serial port: " + cGonePort + ".\nFalling back on port: "
                              + listedAs + ".\nCheck the Connection tab to update the serial port."};
    QTest::qWait(100);
    QCOMPARE(answerer->systemMessages(), warns ? warning : QStringList());
    panel.reset();

    QSettings saved(env->settingsFile(), QSettings::IniFormat);
    // Read through a group/key path without beginGroup; the panel must have saved the listed name,
    // not the full path given.
    QCOMPARE(saved.value(QString(cGroup) + "/port").toString(), listedAs);
}

// The store is outside input. Text where a table belongs reads as an empty
// table, a value that is no number as 0, and a number too large for the
// counter as worn out, never as a fresh board.
void tst_Settings::damagedStoredValues_data()
{
    QTest::addColumn<QVariant>("insertions");
    QTest::addColumn<tCounts>("table");
    QTest::addColumn<int>("shownFor1234");
    QTest::addColumn<bool>("runRefused");

    // Each row stores a damaged "insertions" value and gives the table expected from it, the count
    // shown for main board 1234, and whether a run is refused.
    QTest::newRow("text instead of a table") << QVariant("1234=999") << QMap<QString, int>() << 0 << false;
    QTest::newRow("list instead of a table")
        << QVariant(QStringList{"1234", "999"}) << QMap<QString, int>() << 0 << false;
    QTest::newRow("not a number") << QVariant(QVariantMap{{"1234", "many"}}) << QMap<QString, int>{{"1234", 0}} << 0
                                  << false;
    // Digits stored as text are read as their number: "42" gives 42.
    QTest::newRow("number as text") << QVariant(QVariantMap{{"1234", "42"}}) << QMap<QString, int>{{"1234", 42}}
                                    << 42 << false;
    // A value beyond even a 64-bit integer is capped at the int maximum rather than read as 0, so
    // the board counts as worn out; the count box shows 1000, not the stored value.
    QTest::newRow("too large for an int")
        << QVariant(QVariantMap{{"1234", "99999999999999999999"}})
        << QMap<QString, int>{{"1234", std::numeric_limits<int>::max()}} << 1000 << true;
    // 2^40 fits a qlonglong but not an int and is capped the same way.
    QTest::newRow("wide integer") << QVariant(QVariantMap{{"1234", qlonglong(1) << 40}})
                                  << QMap<QString, int>{{"1234", std::numeric_limits<int>::max()}} << 1000 << true;
    // A negative count is kept as -5 in the table, but the count box shows 0 and the run goes
    // ahead.
    QTest::newRow("negative") << QVariant(QVariantMap{{"1234", -5}}) << QMap<QString, int>{{"1234", -5}} << 0
                              << false;
}

void tst_Settings::damagedStoredValues()
{
    QFETCH(QVariant, insertions);
    QFETCH(tCounts, table);
    QFETCH(int, shownFor1234);
    QFETCH(bool, runRefused);

    store("insertions", insertions);
    // A plain string where the daughter-card table belongs reads as an empty table.
    store("daughterCards", "garbage");
    makePanel();
    QCOMPARE(panel->insertionTable(), table);
    QVERIFY(panel->daughterCardTable().isEmpty());

    // For a worn-out board this test expects the replace box twice, each answered with OK;
    // allAnswered and unexpected then confirm exactly those boxes appeared.
    if (runRefused) {
        answerer->button("Replace Main Board", QMessageBox::Ok);
        answerer->button("Replace Main Board", QMessageBox::Ok);
    }
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(1234);
    QCOMPARE(spinBox(panel.get(), cMainBoardCountBox)->value(), shownFor1234);
    QCOMPARE(panel->checkInsertionLimit(eMainBoard, false), !runRefused);
    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
}

// The chooser's first pick stays when it is cancelled the second time.
void tst_Settings::browseKeepsChoiceWhenCancelled()
{
    // The chosen folder must exist before the dialog can select it.
    const QString chosen = env->path("chosen");
    QVERIFY(QDir().mkpath(chosen));
    makePanel();
    auto* browse = panel->findChild<QPushButton*>("browsePushButton");
    QVERIFY(browse);

    // The first handler checks that the chooser shows folders only, picks the folder and accepts,
    // so the path field gets that folder in native separators.
    answerer->custom(cBrowseCaption, [chosen](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(chooser);
        QVERIFY(chooser->testOption(QFileDialog::ShowDirsOnly));
        chooser->setDirectory(chosen);
        chooser->selectFile(chosen);
        static_cast<QDialog*>(chooser)->accept();
    });
    browse->click();
    QCOMPARE(logPath()->text(), QDir::toNativeSeparators(chosen));

    // The second handler checks that the chooser opens at the earlier pick, then cancels; the
    // field must keep that pick.
    answerer->custom(cBrowseCaption, [chosen](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(chooser);
        QCOMPARE(QDir(chooser->directory()).absolutePath(), QDir(chosen).absolutePath());
        chooser->reject();
    });
    browse->click();
    QCOMPARE(logPath()->text(), QDir::toNativeSeparators(chosen));
    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
}

void tst_Settings::logPathCheck_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    // cleanPath yields forward slashes on every platform, so this row shows such a path passes and
    // is left unchanged.
    const QString absolute = QDir::cleanPath(QDir::tempPath());
    QTest::newRow("empty") << "" << false << "" << cBadPath;
    QTest::newRow("absolute, missing") << "/no/such/folder" << false << "/no/such/folder" << cBadPath;
    QTest::newRow("absolute, forward slashes") << absolute << true << absolute << QString();
    QTest::newRow("relative, missing") << "missing" << false << "missing" << cBadPath;
    // "<cwd>" stands for the current directory, which init set to the environment root where
    // "logs" is created, so "logs" exists and is turned into an absolute path.
    QTest::newRow("relative, exists") << "logs" << true << "<cwd>/logs" << QString();
    QTest::newRow("relative with dots") << "./logs/../logs" << true << "<cwd>/logs" << QString();
}

void tst_Settings::logPathCheck()
{
    QFETCH(QString, entered);
    QFETCH(bool, passes);
    QFETCH(QString, after);
    QFETCH(QString, message);

    QVERIFY(QDir().mkpath(env->path("logs")));
    // The placeholder is replaced only here, since the current directory is known only after init
    // has run.
    after.replace("<cwd>", QDir::currentPath());
    // Exactly the rows whose text the check rewrote expect the relative-path box; "missing" and
    // "empty" stay as entered, so no box is queued for them.
    const bool converted = after != entered;
    if (converted)
        answerer->button(cRelativeBox, QMessageBox::Ok);
    makePanel();
    logPath()->setText(entered);

    QCOMPARE(panel->validateLogPath(), passes);
    QCOMPARE(logPath()->text(), after);
    QCOMPARE(answerer->systemMessages(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
    // The seen entry is "caption | text", and its text shows the entered and absolute paths joined
    // by an arrow.
    if (converted)
        QCOMPARE(answerer->seen(), QStringList{cRelativeBox + " | Log files base path converted to absolute path.\n"
                                              + entered + " --> " + after});
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
