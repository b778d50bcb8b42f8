// Debug mode: the password from the settings store, the "Edit" buttons and
// the locking of the panel around a run.
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include <QCheckBox>
#include <QCryptographicHash>
#include <QInputDialog>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace session;

namespace {
// The settings group and key under which password() stores a hash, written as
// "TestFixture/debugPasswordHash" in the INI store.
const char* const cGroup = "TestFixture";
const char* const cHashKey = "debugPasswordHash";
const QString cPasswordBox = "Enter Password";
const QString cIncorrectBox = "Incorrect Password";
// After a refusal, the last dialog the answerer saw must be cIncorrectBox and this text, joined by
// " | ".
const QString cIncorrectText = "The password was incorrect. Debug mode will remain disabled.\n";
const QString cPassword = "plovertin";
// enabledOf() returns names in the order asked, so the expected lists are built by joining these
// lists in that same order.
const QStringList cBoardFields{"mainBoardSnSpinBox", "mainBoardPnLineEdit", "daughterCardSnSpinBox",
                               "daughterCardPnLineEdit"};
const QStringList cDeviceFields{"serialNumSpinBox", "partNumLineEdit", "revLineEdit"};
const QStringList cCounters{"mainBoardInsertionsSpinBox", "daughterCardInsertionsSpinBox"};
const QStringList cBetweenRunControls{"workOrderLineEdit", "logPathLineEdit", "browsePushButton",
                                      "serialRescanButton", "serialPortComboBox"};
const QStringList cEditButtons{"sessionEditPushButton", "deviceEditPushButton"};

// A stored hash in the store's text form, made here with Qt's own PBKDF2.
QString passwordHash(const QString& password, const QByteArray& salt, int iterations)
{
    // A 32-byte PBKDF2-SHA256 key, written as "pbkdf2-sha256$iterations$salt$hash" with salt and
    // key in Base64. An iteration count of 1000 gives "pbkdf2-sha256$1000$...$...".
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                               iterations, 32);
    return QString("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

// Points at a list only while password() clicks the debug box. At other times messages passed to
// captureMessage are dropped.
QStringList* capturedLog = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog)
        *capturedLog << message;
}
} // namespace

class tst_DebugMode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void password_data();
    void password();
    void passwordDialogAsAsked();
    void editButtonsUnlockTheirFields();
    void controlsAroundRun_data();
    void controlsAroundRun();
    void realRunLocksPanelAndKeepsDebugMode();

private:
    // The panel is not made in init(). This lets password() write the store first, before the
    // panel is built.
    void makePanel() { panel = std::make_unique<tcTestFixtureControlWidget>(nullptr); }
    QCheckBox* debugBox() { return panel->findChild<QCheckBox*>("debugModeCheckBox"); }
    QPushButton* button(const QString& name) { return panel->findChild<QPushButton*>(name); }
    QStringList enabledOf(const QStringList& names);
    void enterDebugMode();

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
};

void tst_DebugMode::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    answerer = std::make_unique<DialogAnswerer>();
}

void tst_DebugMode::cleanup()
{
    panel.reset();
    answerer.reset();
    env.reset();
}

// The names of the given widgets that are enabled.
QStringList tst_DebugMode::enabledOf(const QStringList& names)
{
    // If a widget is missing, the result is the single entry "missing <name>". The comparison then
    // fails and names it, instead of calling through a null pointer.
    QStringList enabled;
    for (const QString& name : names) {
        QWidget* widget = panel->findChild<QWidget*>(name);
        if (!widget)
            return {"missing " + name};
        if (widget->isEnabled())
            enabled << name;
    }
    return enabled;
}

void tst_DebugMode::enterDebugMode()
{
    // The answer is queued before the click, because the password dialog opens inside the click. A
    // failing QVERIFY here only leaves this helper.
    answerer->input(cPasswordBox, cPassword);
    debugBox()->click();
    QVERIFY(debugBox()->isChecked());
    QVERIFY(answerer->allAnswered());
}

void tst_DebugMode::password_data()
{
    QTest::addColumn<QString>("storedHash");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("admitted");

    // A null hash makes password() write nothing to the store, so those rows test the password
    // accepted when no hash is stored.
    const QString noHash;
    // 1000 iterations are accepted. A hash made with a single iteration is refused in "too few
    // iterations".
    const QString changed = passwordHash("new-Secret 42", "per-site salt", 1000);
    QTest::newRow("default, right") << noHash << cPassword << true << true;
    QTest::newRow("default, wrong") << noHash << "plover" << true << false;
    QTest::newRow("default, capitalised") << noHash << "Plovertin" << true << false;
    QTest::newRow("default, empty") << noHash << "" << true << false;
    QTest::newRow("default, right but cancelled") << noHash << cPassword << false << false;
    QTest::newRow("changed, new password") << changed << "new-Secret 42" << true << true;
    QTest::newRow("changed, old password") << changed << cPassword << true << false;
    // A damaged store keeps debug mode locked rather than open.
    QTest::newRow("malformed hash") << "plovertin" << cPassword << true << false;
    // Only the scheme name differs from the accepted hash, so the refusal comes from the scheme
    // alone.
    QTest::newRow("unknown scheme") << QString(changed).replace("pbkdf2-sha256", "md5") << "new-Secret 42" << true << false;
    QTest::newRow("too few iterations") << passwordHash(cPassword, "salt", 1) << cPassword << true << false;
}

void tst_DebugMode::password()
{
    QFETCH(QString, storedHash);
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(bool, admitted);

    // Only a null hash skips the write, so the check is isNull and not isEmpty.
    if (!storedHash.isNull()) {
        QSettings store(env->settingsFile(), QSettings::IniFormat);
        store.setValue(QString(cGroup) + "/" + cHashKey, storedHash);
    }
    makePanel();
    // The third argument false cancels the dialog. "right but cancelled" still expects the
    // Incorrect Password box, because allAnswered() requires the queued button to have been used.
    answerer->input(cPasswordBox, typed, accept);
    if (!admitted)
        answerer->button(cIncorrectBox, QMessageBox::Ok);

    QStringList log;
    capturedLog = &log;
    // The handler is installed only around the click and the previous one is put back. Log lines
    // from other steps never reach the list.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    debugBox()->click();
    qInstallMessageHandler(previous);
    capturedLog = nullptr;

    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
    QCOMPARE(debugBox()->isChecked(), admitted);
    // The two Edit buttons are enabled exactly when the password was admitted.
    QCOMPARE(enabledOf(cEditButtons), admitted ? cEditButtons : QStringList());
    if (!admitted)
        QCOMPARE(answerer->seen().last(), cIncorrectBox + " | " + cIncorrectText);
    // The typed text is never shown back nor written to a log.
    if (!typed.isEmpty()) {
        // Skipped for an empty typed text, since every string contains the empty string.
        for (const QString& line : answerer->seen() + log + answerer->systemMessages())
            QVERIFY2(!line.contains(typed), qPrintable(line));
    }
}

void tst_DebugMode::passwordDialogAsAsked()
{
    makePanel();
    answerer->custom(cPasswordBox, [](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input);
        QCOMPARE(input->labelText(), QString("Debug mode password:"));
        QCOMPARE(input->textEchoMode(), QLineEdit::Password);
        QCOMPARE(input->textValue(), QString());
        const Qt::WindowFlags flags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                    | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
        // The flags are masked, so the dialog may carry other flags besides these.
        QCOMPARE(input->windowFlags() & flags, flags);
        input->setTextValue(cPassword);
        input->accept();
    });
    debugBox()->click();
    QVERIFY(answerer->allAnswered());
    QVERIFY(debugBox()->isChecked());
}

// In debug mode the fields stay locked until their Edit button is pressed. The session button
// unlocks the board fields, the device button the device fields, and the counters never unlock.
// Leaving debug mode locks them all again but keeps the values typed.
void tst_DebugMode::editButtonsUnlockTheirFields()
{
    makePanel();
    QCOMPARE(enabledOf(cBoardFields + cDeviceFields + cCounters + cEditButtons), QStringList());
    enterDebugMode();
    QCOMPARE(enabledOf(cBoardFields + cDeviceFields + cCounters), QStringList());

    button("sessionEditPushButton")->click();
    QCOMPARE(enabledOf(cBoardFields + cDeviceFields + cCounters), cBoardFields);
    button("deviceEditPushButton")->click();
    QCOMPARE(enabledOf(cBoardFields + cDeviceFields + cCounters), cBoardFields + cDeviceFields);

    lineEdit(panel.get(), "revLineEdit")->setText("C");
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(4242);
    debugBox()->click();
    QVERIFY(!debugBox()->isChecked());
    QCOMPARE(enabledOf(cBoardFields + cDeviceFields + cCounters + cEditButtons), QStringList());
    QCOMPARE(lineEdit(panel.get(), "revLineEdit")->text(), QString("C"));
    QCOMPARE(spinBox(panel.get(), cMainBoardSerialBox)->value(), 4242);
    QCOMPARE(answerer->unexpected(), QStringList());
}

// A run locks everything, the debug box included, and keeps its checked
// state; afterwards the fields stay locked and the "Edit" buttons come back
// only in debug mode.
void tst_DebugMode::controlsAroundRun_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal mode") << false;
    QTest::newRow("debug mode") << true;
}

void tst_DebugMode::controlsAroundRun()
{
    QFETCH(bool, debug);
    makePanel();
    if (debug) {
        enterDebugMode();
        button("sessionEditPushButton")->click();
        button("deviceEditPushButton")->click();
    }
    const QStringList everything = cBoardFields + cDeviceFields + cCounters + cBetweenRunControls + cEditButtons
                                 + QStringList{"debugModeCheckBox"};

    // While controls are off, everything is disabled, the debug box too, and the box keeps its
    // checked state.
    panel->setControlsEnabled(false);
    QCOMPARE(enabledOf(everything), QStringList());
    QCOMPARE(debugBox()->isChecked(), debug);

    // Fields unlocked by the Edit buttons before stay locked afterwards. Only the between-run
    // controls and the debug box come back, plus the Edit buttons in debug mode.
    panel->setControlsEnabled(true);
    QCOMPARE(debugBox()->isChecked(), debug);
    QCOMPARE(enabledOf(everything),
             cBetweenRunControls + (debug ? cEditButtons : QStringList()) + QStringList{"debugModeCheckBox"});
    QCOMPARE(answerer->unexpected(), QStringList());
}

// The same through a run started with the button and cancelled at its first
// prompt.
void tst_DebugMode::realRunLocksPanelAndKeepsDebugMode()
{
    // sessionEditPushButton is pressed before the run, so the board fields start unlocked. The run
    // must lock them along with everything else.
    PtyBoard board;
    QVERIFY(board.isOpen());
    const QString logBase = env->path("records");
    QVERIFY(QDir().mkpath(logBase));
    makePanel();
    fillValidSession(panel.get(), logBase, board.slavePath());
    enterDebugMode();
    button("sessionEditPushButton")->click();
    const QStringList everything = cBoardFields + cDeviceFields + cCounters + cBetweenRunControls + cEditButtons
                                 + QStringList{"debugModeCheckBox"};

    QStringList enabledDuringRun;
    bool checkedDuringRun = false;
    // The state is recorded at the run's first prompt, while the run is still going.
    answerer->custom("Power Override", [&](QWidget* prompt) {
        enabledDuringRun = enabledOf(everything);
        checkedDuringRun = debugBox()->isChecked();
        qobject_cast<QMessageBox*>(prompt)->button(QMessageBox::Cancel)->click();
    });
    answerer->button("Are you sure you want to cancel the test?", QMessageBox::Yes);
    answerer->cancelReason("Did not power on");
    button("runCancelButton")->click();

    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join("; ")));
    QCOMPARE(answerer->unexpected(), QStringList());
    QCOMPARE(enabledDuringRun, QStringList());
    QVERIFY(checkedDuringRun);
    QVERIFY(debugBox()->isChecked());
    // After the run, the board fields unlocked before stay locked. The debug box is still checked
    // and the Edit buttons are back.
    QCOMPARE(enabledOf(everything), cBetweenRunControls + cEditButtons + QStringList{"debugModeCheckBox"});
}

QTEST_MAIN(tst_DebugMode)
#include "tst_debugmode.moc"
