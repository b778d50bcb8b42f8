/*
 * Simulates the board's serial console and a rule-following operator around one production run of
 * the panel, then checks and reports how that run ended. FaultBoard gathers bytes from the
 * pseudo-terminal into lines and moves through four states (booting, shell, script, halted),
 * answering with canned console text and applying the requested faults. FaultOperator sees every
 * top-level dialog as it shows and hands the first matching rule's action to the harness's
 * answerer. FaultBench owns the harness, board, simulated camera and operator. Construct it, add
 * special rules before addGoodAnswers, optionally hook steps with atStep, then run, and only
 * afterwards query the checks or print a matrix row.
 */
#include "faultbench.h"
#include "tcpluginmanager.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <cstdio>
#include <memory>

namespace {
const QByteArray cLogin = "\r\nfixture login: ";
const QByteArray cPrompt = "root@fixture:~# ";
// Console output of the script. The operator rules match the question text "Is the LED on?" found
// in it.
const QByteArray cScriptLines = "Test script version: 12\n"
                                "TESTFIXTURE:Supply rails within limits\n"
                                "TESTFIXTURE:RESPOND:Is the LED on?\n";
const QByteArray cScriptPassed = "TESTFIXTURE:FINISH:SUCCESS\n";
// The No answer reports a partial failure but still finishes, so the script ends the same way on
// either answer.
const QByteArray cScriptLedOff = "TESTFIXTURE:PARTIALFAIL:ERR260-1 Status LED off\nTESTFIXTURE:FINISH:SUCCESS\n";
const QByteArray cInterrupted = "^C\n";
const QByteArray cHalted = "reboot: System halted\n";
// A restart as the kernel announces it, and the boot after it up to init;
// the login prompt follows as after power-up.
const QByteArray cRestart = "[   42.318227] reboot: Restarting system\n"
                            "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\n"
                            "Starting kernel ...\n"
                            "[    0.000000] Booting Linux on physical CPU 0x0\n"
                            "INIT: version 2.88 booting\n";
// Any line containing this byte counts as an interrupt, in both the shell and the script states.
constexpr char cInterrupt = '\x03';
// Both timers repeat: the login text is offered every 200 ms until root logs in.
constexpr int cLoginOfferMs = 200;
constexpr int cNoiseMs = 150;
// Leading field of every printed row, so matrix rows can be picked out of the test output.
const char* const cMatrixTag = "FAULT-MATRIX";
} // namespace

const QString FaultBench::cReason = "Did not boot";
const QString FaultBench::cReasonCode = "ERR0-3";

FaultBoard::FaultBoard(PtyBoard& ptyBoard, const tcFaults& boardFaults) : pty(ptyBoard), faults(boardFaults)
{
    connect(&pty, &PtyBoard::dataReceived, this, &FaultBoard::heard);
    connect(&loginOffer, &QTimer::timeout, this, [this] { say(cLogin); });
    // Noise is written raw, so say's CRLF conversion never touches it.
    connect(&noiseTimer, &QTimer::timeout, this, [this] {
        if (state != eHalted && pty.isOpen())
            pty.write(faults.noise);
    });
}

void FaultBoard::powerUp()
{
    // Also used after a restart. Clearing pending keeps a half line from before the restart from
    // being joined to later input.
    state = eBooting;
    pending.clear();
    // A silent board starts no timers, and onLine ignores everything, so it never writes at all.
    if (faults.silent)
        return;
    loginOffer.start(cLoginOfferMs);
    if (!faults.noise.isEmpty())
        noiseTimer.start(cNoiseMs);
}

void FaultBoard::heard(const QByteArray& bytes)
{
    pending.append(bytes);
    int end;
    // For example, "ro" then "ot\nls" yields the line "root" and keeps "ls" until its line feed
    // arrives. A line without a line feed just accumulates.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        onLine(line);
    }
}

void FaultBoard::onLine(const QByteArray& line)
{
    if (faults.silent || state == eHalted || !pty.isOpen())
        return;
    const bool interrupt = line.contains(cInterrupt);
    switch (state) {
    case eBooting:
        // Exact comparisons: a line that still ends in CR, such as "root\r", does not log in.
        if (line == "root") {
            loginOffer.stop();
            state = eShell;
            say(cPrompt);
        }
        break;
    case eShell:
        if (interrupt) {
            say(cInterrupted + cPrompt);
        } else if (line == "./run_usb3_test.sh") {
            // closeOnScript is checked before restartOnScript. After the close nothing more is
            // written.
            if (faults.closeOnScript) {
                pty.close();
                return;
            }
            if (faults.restartOnScript) {
                say(cRestart);
                // Back to booting with the login offered again. A later "poweroff" arrives in the
                // booting state and is ignored.
                powerUp();
                return;
            }
            state = eScript;
            // Written raw and with no line feed added, ahead of the script's own lines.
            if (!faults.beforeScript.isEmpty())
                pty.write(faults.beforeScript);
            say(cScriptLines);
        } else if (line == "poweroff") {
            // From here on, onLine drops every line through its guard, so the eHalted case below
            // is never reached.
            state = eHalted;
            noiseTimer.stop();
            say(cHalted);
        } else {
            say(cPrompt);
        }
        break;
    case eScript:
        if (interrupt) {
            state = eShell;
            say(cInterrupted + cPrompt);
        } else if (line == "Yes" || line == "No") {
            state = eShell;
            say((line == "Yes" ? cScriptPassed : cScriptLedOff) + cPrompt);
        }
        break;
    case eHalted:
        break;
    }
}

void FaultBoard::say(const QByteArray& text)
{
    if (!pty.isOpen())
        return;
    QByteArray out = text;
    // Every LF becomes CR LF. cLogin already starts with "\r\n", so it goes out as "\r\r\nfixture
    // login: ".
    if (faults.crlf)
        out.replace("\n", "\r\n");
    pty.write(out);
}

FaultOperator::FaultOperator(DialogAnswerer& dialogAnswerer) : answerer(dialogAnswerer)
{
    // An application-wide filter sees every Show event. The destructor removes it so it cannot
    // outlive this object.
    qApp->installEventFilter(this);
}

FaultOperator::~FaultOperator()
{
    qApp->removeEventFilter(this);
}

FaultOperator& FaultOperator::on(const QString& match, tAction action)
{
    // Appended, so earlier rules are tried first. A later rule with the same match text never
    // fires.
    rules.append({match, std::move(action)});
    return *this;
}

FaultOperator& FaultOperator::press(const QString& match, QMessageBox::StandardButton button)
{
    return on(match, pressing(button));
}

FaultOperator::tAction FaultOperator::pressing(QMessageBox::StandardButton button)
{
    // Clicks the message box's button when it has one. Otherwise any dialog, plain or lacking that
    // button, is rejected.
    return [button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box && box->button(button))
            box->button(button)->click();
        else if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    };
}

FaultOperator::tAction FaultOperator::givingReason(const QString& item)
{
    // Finds children by object name and does nothing if either is missing. If the item is not
    // found, OK is still clicked with the current selection.
    return [item](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("reasonListWidget");
        auto* ok = dialog->findChild<QPushButton*>("okPushButton");
        if (!list || !ok)
            return;
        const QList<QListWidgetItem*> found = list->findItems(item, Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
        ok->click();
    };
}

bool FaultOperator::eventFilter(QObject* watched, QEvent* event)
{
    // Seen as it shows, before the answerer's next look: the answer is
    // queued in time for exactly this dialog.
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Only top-level dialogs are matched. Show events of other widgets pass through untouched.
        if (dialog && dialog->isWindow()) {
            const QString description = DialogAnswerer::describe(dialog);
            for (const tcRule& rule : qAsConst(rules)) {
                if (description.contains(rule.match)) {
                    // Only the first rule whose text appears in the description is handed on.
                    answerer.custom(description, rule.action);
                    break;
                }
            }
        }
    }
    // The event is never consumed; the dialog still shows normally.
    return QObject::eventFilter(watched, event);
}

// Members are built in declaration order (h, board, simCamera, bench), so the harness exists
// before board and bench take its parts.
FaultBench::FaultBench(const FaultBoard::tcFaults& boardFaults) : board(h.board(), boardFaults), bench(h.answers())
{
    QObject::connect(&simCamera, &tcSimCamera::cameraChanged, h.panel(),
                     [this](tcCameraInterface* interface) { h.panel()->setCamera(interface); });
    // Cleared in the destructor before the camera is closed.
    tcPluginManager::getInstance()->setCmdRunner(&simCamera);
}

FaultBench::~FaultBench()
{
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
    simCamera.close();
}

void FaultBench::addGoodAnswers()
{
    // Substring matches, so rules added earlier by a test take precedence over these.
    bench.press("Ensure the main power switch", QMessageBox::Ok)
        .press("Did the camera remain off?", QMessageBox::Yes)
        .press("Did the camera turn on?", QMessageBox::Yes)
        .press("valid color bars", QMessageBox::Yes)
        .press("Disable the resistor box", QMessageBox::Ok)
        .press("Is the LED on?", QMessageBox::Yes)
        .on("(File->Open Device)",
            [this](QWidget* dialog) {
                // Opened before OK is pressed, so the device is open when the dialog is dismissed.
                simCamera.open();
                FaultOperator::pressing(QMessageBox::Ok)(dialog);
            })
        .on("(File->Close Device)",
            [this](QWidget* dialog) {
                simCamera.close();
                FaultOperator::pressing(QMessageBox::Ok)(dialog);
            })
        .press("Flip the main power switch to the off position", QMessageBox::Ok)
        .press("Are you sure you want to cancel the test?", QMessageBox::Yes)
        .on("Cancellation Reason", FaultOperator::givingReason(cReason));
}

tcTestStep* FaultBench::step(int index) const
{
    const QVector<tcTestStep*>* steps = h.panel()->sequences().value(EngineHarness::cTestName);
    // Null when there is no sequence under the harness's test name or the index is out of range.
    return steps ? steps->value(index) : nullptr;
}

void FaultBench::atStep(int index, std::function<void()> action)
{
    // The flag is shared because the lambda is copied. A step logs many times, but the action runs
    // only on the first log.
    auto fired = std::make_shared<bool>(false);
    QObject::connect(step(index), &tcTestStep::log, &board,
                     [fired, action](const QString&, const QString&, teTestResult) {
                         if (*fired)
                             return;
                         *fired = true;
                         action();
                     });
}

void FaultBench::run()
{
    // Powered up first, so the login offers are already flowing when Run is clicked.
    board.powerUp();
    h.clickRun();
}

bool FaultBench::isIdleAndUnlocked(QString* why) const
{
    QStringList problems;
    if (h.panel()->isRunning() || h.panel()->isStopping())
        problems << "not idle";
    if (h.button()->text() != "Run Tests" || !h.button()->isEnabled())
        problems << "button: " + h.button()->text();
    for (const char* name : {"workOrderLineEdit", "logPathLineEdit"}) {
        if (!h.lineEdit(name)->isEnabled())
            problems << QString(name) + " locked";
    }
    if (!h.panel()->findChild<QComboBox*>("serialPortComboBox")->isEnabled())
        problems << "port list locked";
    if (h.serialSpin()->value() != 0)
        problems << "device serial number kept";
    *why = problems.join("; ");
    return problems.isEmpty();
}

QString FaultBench::summaryWord() const
{
    // "| Test Set Summary: Failed" yields "Failed". An empty string is returned when the line is
    // absent.
    return QRegularExpression("\\| Test Set Summary: (\\w+)").match(h.statusText()).captured(1);
}

QStringList FaultBench::record() const
{
    const QStringList lines = h.summaryLines();
    // Empty unless there is exactly one summary line. Fields are split on commas with no quoting.
    return lines.size() == 1 ? lines.first().split(',') : QStringList();
}

bool FaultBench::recordsComplete(QString* why) const
{
    QStringList problems;
    const QStringList files = h.filesInLogFolder();
    const QStringList status = files.filter(QRegularExpression("^Connection-57-.*\\.log$"));
    const QStringList console = files.filter(QRegularExpression("^Console-57-.*\\.log$"));
    // The files hold what the panes show; a pane only breaks a very long
    // line into paragraphs for display.
    const auto sameText = [](QString file, const QString& whole, QString shown) {
        // The file must equal the whole text exactly and, with newlines removed, equal the pane's
        // text. For the console both arguments come from the file, so only the second test
        // matters.
        return file == whole && file.remove('\n') == shown.remove('\n');
    };
    // Exactly one file of each kind is required. value(0) gives an empty name when none is found.
    if (status.size() != 1 || !sameText(h.readFile(status.value(0)), h.panel()->statusLogText(), h.statusText()))
        problems << "status log file";
    if (console.size() != 1
        || !sameText(h.readFile(console.value(0)), h.readFile(console.value(0)), h.consolePane()->toPlainText()))
        problems << "console log file";
    const QStringList fields = record();
    // Field 6 of the record must be "True" exactly when the summary says Succeeded.
    const QString verdict = summaryWord() == "Succeeded" ? "True" : "False";
    if (fields.value(0) != "LogEntry7" || fields.value(6) != verdict)
        problems << "CSV record: " + h.summaryLines().join(" / ");
    *why = problems.join("; ");
    return problems.isEmpty();
}

QString FaultBench::recordsSummary() const
{
    const QStringList files = h.filesInLogFolder();
    QStringList present;
    // Prefix matches only, so files are counted here whatever their number.
    if (!files.filter(QRegularExpression("^Connection-")).isEmpty())
        present << "status log";
    if (!files.filter(QRegularExpression("^Console-")).isEmpty())
        present << "console log";
    if (h.summaryLines().size() == 1)
        present << "CSV record";
    if (!files.filter(QRegularExpression("^USB3-.*\\.png$")).isEmpty())
        present << "frame";
    return present.isEmpty() ? QString("none") : present.join(", ");
}

void FaultBench::report(const QString& fault, const QString& records) const
{
    QString codes;
    for (const QString& failure : h.panel()->failureList())
        codes += failure.section(' ', 0, 0) + " ";
    QString why;
    const QString state = isIdleAndUnlocked(&why) ? "Idle, unlocked" : "NOT idle: " + why;
    // For example, "Idle, unlocked, Failed (ERR0-3)".
    const QString outcome = state + ", " + summaryWord() + (codes.isEmpty() ? QString() : " (" + codes.trimmed() + ")");
    std::printf("%s\t%s\t%s\t%s\n", cMatrixTag, qPrintable(fault), qPrintable(outcome), qPrintable(records));
    // Flushed so the tab-separated rows stay in order with the test framework's own output.
    std::fflush(stdout);
}
