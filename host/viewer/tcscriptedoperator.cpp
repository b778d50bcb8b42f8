/*
 * Reads an operator script into ordered steps, dialog answers and text triggers, then plays it
 * against the viewer window from a 20 ms poll timer. Each poll answers a newly shown modal dialog
 * first; while a run is in progress it only checks the triggers; otherwise, once begin() has been
 * called, it queues exactly one next step through a zero-delay timer. A run clicks the panel's run
 * button from its own timer, and afterRun reads the panel's runsEnded and lastRunPassed properties
 * to count the result, then prints the summary and the changed log files. start() must come before
 * the panels are shown so their dialogs get answered, and begin() after, to release the steps.
 * Problems, failed runs and the watchdog decide the exit code, emitted through finished or passed
 * straight to _exit on a time-out.
 */
#include "tcscriptedoperator.h"
#include "tcviewerwindow.h"
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Each modal dialog is answered within about one poll interval of appearing.
constexpr int cPollMs = 20;
// One day in seconds; start() multiplies by 1000, and 86400000 ms still fits in an int.
constexpr int cMaxTimeoutS = 24 * 3600;
const QString cSummaryMark = "| Test Set Summary: ";
// The panel's verdict of its last run, and how many runs it has ended: a
// click on "Run Tests" that leaves the count as it was started no run.
const char* const cRunPassedProperty = "lastRunPassed";
const char* const cRunsEndedProperty = "runsEnded";
// What runsEnded returns when the panel lacks the property or it is not an integer; afterRun
// treats it as a problem.
constexpr int cUnknownCount = -1;
const QString cPanel = "tcTestFixtureControlWidget";
// A newline followed by the start of a rule line; runSummary begins the summary just after this
// newline, so the rule above the summary is kept.
const QString cRule = "\n+-";
const QString cRunButton = "runCancelButton";
const QString cStatusPane = "testText";
const QString cConsolePane = "consoleText";
const QString cWorkOrderEdit = "workOrderLineEdit";
const QString cLogPathEdit = "logPathLineEdit";
const QString cReasonList = "reasonListWidget";
const QString cReasonEdit = "customReasonLineEdit";
const QString cReasonOk = "okPushButton";
const QString cOpenDevice = "open-device";
const QString cCloseDevice = "close-device";
const QString cCancel = "cancel";
// The viewer going away: the window system's close of the window, File >
// Exit, and the application quitting as a host's own Exit may do.
const QString cCloseWindow = "close-window";
const QString cExit = "exit";
const QString cQuit = "quit";
// The viewer's process killed on the spot (SIGKILL), as a crash or a power
// cut ends it: nothing of it runs after.
const QString cKilled = "killed";
const QString cExitAction = "exitAction";
// Button words accepted with nothing after them; "escape" has no cButtons entry because answer
// sends it as a key.
const QStringList cButtonWords = {"ok", "yes", "no", "cancel", "escape"};
const QMap<QString, QMessageBox::StandardButton> cButtons = {
    {"ok", QMessageBox::Ok}, {"yes", QMessageBox::Yes}, {"no", QMessageBox::No}, {"cancel", QMessageBox::Cancel}};

// Splits a line into words; "double quotes" keep blanks inside one word.
QStringList words(const QString& line, bool* ok)
{
    // Example: on "Save file" ok gives [on, Save file, ok]. A bare "" gives one empty word, since
    // a quote marks a word started even if nothing follows.
    QStringList out;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out << word;
    *ok = !quoted;
    return out;
}

// Takes the raw text after the first word, so inner blanks survive, and strips one outer pair of
// quotes: scan  "AB 12" and scan AB 12 both give AB 12; a lone word gives an empty string.
QString restAfterFirst(const QString& line)
{
    const QString t = line.trimmed();
    const int space = t.indexOf(QRegularExpression("\\s"));
    QString rest = space < 0 ? QString() : t.mid(space).trimmed();
    if (rest.size() >= 2 && rest.startsWith('"') && rest.endsWith('"'))
        rest = rest.mid(1, rest.size() - 2);
    return rest;
}

// Reads on <match> [open-device|close-device]... <button> [text [custom]]. Example: on Serial
// open-device type 1234 gives match Serial, one device action, button type, text 1234, since i
// stops at 3 and i+2 equals the size 5. The result depends on why being empty on entry.
bool parseAnswer(const QStringList& w, int lineNo, tcOperatorScript::tcAnswer* a, QString* why)
{
    a->match = w.value(1);
    a->line = lineNo;
    int i = 2;
    // Device-action words are taken in order until the first other word, which must be the button.
    while (i < w.size() && (w[i] == cOpenDevice || w[i] == cCloseDevice))
        a->deviceActions << w[i++];
    a->button = w.value(i);
    if (a->match.isEmpty())
        *why = "on: the text to match is missing";
    else if (cButtonWords.contains(a->button) && i + 1 == w.size())
        return true;
    else if (a->button == "type" && i + 2 == w.size())
        a->text = w[i + 1];
    else if (a->button == "reason" && (i + 2 == w.size() || i + 3 == w.size())) {
        a->text = w[i + 1];
        a->customText = w.value(i + 2);
    } else
        *why = QString("on: cannot read the answer '%1'").arg(w.mid(i).join(' '));
    return why->isEmpty();
}

// Exactly four words: when, the pane, the text and the action; an empty text is refused because it
// would match every log.
bool parseTrigger(const QStringList& w, tcOperatorScript::tcTrigger* t, QString* why)
{
    const QStringList actions = {cCancel, cOpenDevice, cCloseDevice, cCloseWindow, cExit, cQuit, cKilled};
    if (w.size() != 4 || (w[1] != "status" && w[1] != "console") || w[2].isEmpty() || !actions.contains(w[3])) {
        *why = "when: expected 'when status|console \"text\" "
               "cancel|open-device|close-device|close-window|exit|quit|killed'";
        return false;
    }
    t->onConsole = w[1] == "console";
    t->match = w[2];
    t->action = w[3];
    return true;
}

// One key as a keyboard (or a keyboard-wedge scanner) sends it.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    // Sent synchronously with sendEvent, press then release, so event filters and key handlers see
    // what a keyboard would send.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

void sendText(QWidget* target, const QString& text)
{
    // Key code is the upper-case character with Shift only for capitals, the event text the
    // character itself: 'a' sends key A with no modifier and text "a".
    for (const QChar c : text) {
        const bool upper = c.isUpper();
        sendKey(target, int(c.toUpper().unicode()), upper ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

// Flushed at once so the operator's lines stay in order with the viewer's own output when both are
// piped.
void out(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}
} // namespace

// Fills a local script and writes *result only on success; the first bad line stops parsing with a
// 1-based "line N: reason".
bool tcOperatorScript::parse(const QString& text, tcOperatorScript* result, QString* error)
{
    tcOperatorScript s;
    const QMap<QString, tcStep::teKind> simpleSteps = {
        {"port", tcStep::ePort}, {"run", tcStep::eRun}, {cOpenDevice, tcStep::eOpenDevice},
        {cCloseDevice, tcStep::eCloseDevice}, {"log-path", tcStep::eLogPath}};
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        bool ok = true;
        const QStringList w = words(line, &ok);
        // A trimmed, non-empty line starts with a quote or a non-blank character, so words always
        // returns at least one word here.
        const QString cmd = w.first();
        QString why = ok ? QString() : QString("unbalanced quotes");
        // Empty branch: the unbalanced-quote message is kept and reported below.
        if (!why.isEmpty()) {
        } else if (cmd == "on") {
            tcAnswer a;
            if (parseAnswer(w, i + 1, &a, &why))
                s.answers << a;
        } else if (cmd == "when") {
            tcTrigger t;
            if (parseTrigger(w, &t, &why))
                s.triggers << t;
        } else if (cmd == "timeout") {
            // A later timeout line replaces an earlier one; zero, negatives, extra words and
            // values above one day are refused.
            s.timeoutS = w.value(1).toInt(&ok);
            if (!ok || w.size() != 2 || s.timeoutS <= 0 || s.timeoutS > cMaxTimeoutS)
                why = "timeout: expected a number of seconds";
        } else if (cmd == "scan" || cmd == "work-order") {
            if (w.size() < 2)
                why = cmd + ": the text is missing";
            // The step is appended even when why is set, but the error return below discards the
            // whole script.
            s.steps << tcStep{cmd == "scan" ? tcStep::eScan : tcStep::eWorkOrder, restAfterFirst(line), i + 1, QString()};
        } else if (cmd == "await") {
            if (w.size() != 3)
                why = "await: expected a field name and a text";
            s.steps << tcStep{tcStep::eAwait, w.value(2), i + 1, w.value(1)};
        } else if (simpleSteps.contains(cmd) && (w.size() == 1 || (cmd == "log-path" && w.size() == 2))) {
            s.steps << tcStep{simpleSteps.value(cmd), restAfterFirst(line), i + 1, QString()};
        } else {
            why = QString("unknown or malformed command '%1'").arg(line);
        }
        if (!why.isEmpty()) {
            *error = QString("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    *result = s;
    return true;
}

bool tcOperatorScript::load(const QString& path, tcOperatorScript* result, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QString("cannot read operator script '%1': %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    // The file is read as UTF-8 and parse errors get the path in front.
    if (!parse(QString::fromUtf8(file.readAll()), result, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

tcScriptedOperator::tcScriptedOperator(tcViewerWindow* window, const tcOperatorScript& script, const QString& port,
                                       const QString& logs, QObject* parent)
    : QObject(parent), window(window), script(script), port(port), logs(logs)
{
    // Timers are only set up here; nothing polls until start().
    pollTimer.setInterval(cPollMs);
    connect(&pollTimer, &QTimer::timeout, this, &tcScriptedOperator::poll);
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, &tcScriptedOperator::giveUp);
}

void tcScriptedOperator::start()
{
    pollTimer.start();
    // The watchdog covers the whole script, not each step: the default 600 s arms it for 600000
    // ms.
    watchdog.start(script.timeoutS * 1000);
}

void tcScriptedOperator::begin()
{
    // Only sets the flag; the next poll queues the first step.
    begun = true;
}

template <class T> T* tcScriptedOperator::panelChild(const QString& name) const
{
    // window is a QPointer, so once the window is destroyed every lookup yields null and the
    // callers report or skip.
    return window ? window->findChild<T*>(name) : nullptr;
}

QString tcScriptedOperator::statusText() const
{
    const auto* pane = panelChild<QTextEdit>(cStatusPane);
    return pane ? pane->toPlainText() : QString();
}

QString tcScriptedOperator::consoleText() const
{
    const auto* pane = panelChild<QTextEdit>(cConsolePane);
    return pane ? pane->toPlainText() : QString();
}

// Every pass: a dialog first (a person answers what is in front of them),
// then what the script says to do when a text shows up, then the next step.
void tcScriptedOperator::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog->isVisible()) {
        // lastDialog keeps a dialog that stays visible over several polls from being answered more
        // than once.
        if (dialog != lastDialog) {
            lastDialog = dialog;
            handleDialog(dialog);
            // The same dialog object may come up again (a prompt asked twice).
            QTimer::singleShot(0, this, [this, dialog] {
                if (lastDialog == dialog)
                    lastDialog = nullptr;
            });
        }
        return;
    }
    // Steps wait while a run is in progress; only the triggers are checked.
    if (inRun) {
        checkTriggers();
    } else if (begun && !stepQueued) {
        stepQueued = true;
        QTimer::singleShot(0, this, &tcScriptedOperator::nextStep);
    }
}

void tcScriptedOperator::nextStep()
{
    stepQueued = false;
    // Checked again because a dialog may have come up or a run started after the step was queued.
    if (inRun || QApplication::activeModalWidget())
        return;
    if (nextIndex >= script.steps.size()) {
        finish();
        return;
    }
    // nextIndex moves on before the step runs, so an await can step it back.
    doStep(script.steps[nextIndex++]);
}

void tcScriptedOperator::doStep(const tcOperatorScript::tcStep& step)
{
    switch (step.kind) {
    case tcOperatorScript::tcStep::eScan:
        scan(step.text);
        break;
    case tcOperatorScript::tcStep::eWorkOrder:
        typeInto(cWorkOrderEdit, step.text);
        break;
    case tcOperatorScript::tcStep::eLogPath:
        if (step.text.isEmpty() && logs.isEmpty())
            problem(QString("line %1: log-path without a folder, and no --logs given").arg(step.line));
        else
            typeInto(cLogPathEdit, step.text.isEmpty() ? logs : step.text);
        break;
    case tcOperatorScript::tcStep::ePort:
        selectPort();
        break;
    case tcOperatorScript::tcStep::eRun:
        run();
        break;
    case tcOperatorScript::tcStep::eOpenDevice:
        deviceAction(cOpenDevice);
        break;
    case tcOperatorScript::tcStep::eCloseDevice:
        deviceAction(cCloseDevice);
        break;
    case tcOperatorScript::tcStep::eAwait:
        // Example: an await at index 2 is entered with nextIndex 3; not shown yet, it prints once,
        // sets awaitingIndex and nextIndex to 2, and on later retries awaitingIndex already equals
        // 2, so it stays quiet until the field matches or the watchdog fires.
        if (fieldShows(step.field, step.text))
            break;
        // Not yet: the same step again at the next poll.
        if (awaitingIndex != nextIndex - 1)
            out(QString("operator: waiting until %1 shows %2").arg(step.field, step.text));
        awaitingIndex = --nextIndex;
        break;
    }
}

// What a person reads in a field of the panel: a line edit's or a spin
// box's text.
bool tcScriptedOperator::fieldShows(const QString& objectName, const QString& text) const
{
    // A line edit is tried first, then a spin box; no such field means false, so the await keeps
    // waiting.
    if (const auto* edit = panelChild<QLineEdit>(objectName))
        return edit->text() == text;
    if (const auto* box = panelChild<QAbstractSpinBox>(objectName))
        return box->text() == text;
    return false;
}

// A scan is Ctrl+B, the label's characters and Return, sent as key events
// to whatever has the focus, so they pass the application's event filters.
void tcScriptedOperator::scan(const QString& label)
{
    // Keys go where the focus is, falling back to the window; with neither the scan is silently
    // skipped.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = window;
    if (!target)
        return;
    out("operator: scanning " + label);
    // The Ctrl+B press and the closing Return bracket the label's characters.
    sendKey(target, Qt::Key_B, Qt::ControlModifier, QString(QChar(0x02)));
    sendText(target, label);
    sendKey(target, Qt::Key_Return, Qt::NoModifier, "\r");
}

void tcScriptedOperator::typeInto(const QString& objectName, const QString& text)
{
    // A missing or disabled field is a problem; otherwise the old text is selected and deleted by
    // key events before typing, as a person would.
    auto* edit = panelChild<QLineEdit>(objectName);
    if (!edit || !edit->isEnabled()) {
        problem(QString("cannot type into %1").arg(objectName));
        return;
    }
    edit->setFocus();
    edit->selectAll();
    sendKey(edit, Qt::Key_Delete, Qt::NoModifier, QString());
    sendText(edit, text);
}

// The system's port list does not show pseudo-terminals, so the simulated
// board's console is put into the list by hand, as --port says.
void tcScriptedOperator::selectPort()
{
    // Counts as a problem when no --port was given or no panel accepts it.
    if (port.isEmpty() || !window || !window->offerSerialPort(port))
        problem("port: no --port given or no panel takes a port");
}

void tcScriptedOperator::deviceAction(const QString& action)
{
    if (!window)
        return;
    // Any action other than open-device uses the close action; only the two device words reach
    // here from the parser.
    QAction* a = action == cOpenDevice ? window->openDeviceAction() : window->closeDeviceAction();
    out("operator: File > " + a->text());
    a->trigger();
}

void tcScriptedOperator::leaveViewer(const QString& how)
{
    if (!window)
        return;
    out("operator: leaving the viewer: " + how);
    // close-window goes through the native window, as its close button would; exit triggers the
    // File > Exit action found by object name; a missing handle or action is a problem.
    auto* exitAction = window->findChild<QAction*>(cExitAction);
    if (how == cCloseWindow && window->windowHandle())
        window->windowHandle()->close();  // as the window system's close button
    else if (how == cExit && exitAction)
        exitAction->trigger();
    else if (how == cQuit)
        QApplication::quit();
    else
        problem("cannot leave the viewer: " + how);
}

void tcScriptedOperator::killViewer()
{
    // SIGKILL ends the process at once: no destructors, no settings sync in main, no summary from
    // finish.
    out("operator: killing the viewer");
    ::kill(::getpid(), SIGKILL);
}

void tcScriptedOperator::run()
{
    auto* button = panelChild<QPushButton>(cRunButton);
    if (!button) {
        problem("run: no Run Tests button");
        return;
    }
    // Files are snapshotted before the click so reportFilesWritten can list what the run changed,
    // and each trigger may fire once per run.
    filesBefore = filesUnderLogs();
    for (auto& t : script.triggers)
        t.fired = false;
    inRun = true;
    // Read before the click; afterRun compares it with the count after, so a refused click shows
    // up as an unchanged count.
    const int endedBefore = runsEnded();
    out("operator: pressing " + button->text());
    // The click returns when the run is over; it runs from its own timer so
    // that the poll timer keeps answering dialogs meanwhile.
    QTimer::singleShot(0, this, [this, endedBefore, button = QPointer<QPushButton>(button)] {
        if (button)
            button->click();
        afterRun(endedBefore);
    });
}

void tcScriptedOperator::pressRunCancel()
{
    // Does nothing if the button is missing or disabled; the click is deferred with the button as
    // context, so it is dropped if the button is destroyed first.
    auto* button = panelChild<QPushButton>(cRunButton);
    if (!button || !button->isEnabled())
        return;
    out("operator: pressing " + button->text());
    QTimer::singleShot(0, button, [button] { button->click(); });
}

void tcScriptedOperator::checkTriggers()
{
    // Only the first unfired match acts in a poll: two triggers matching at once act on successive
    // polls, 20 ms apart.
    for (auto& t : script.triggers) {
        if (t.fired || !(t.onConsole ? consoleText() : statusText()).contains(t.match))
            continue;
        t.fired = true;
        if (t.action == cCancel)
            pressRunCancel();
        else if (t.action == cCloseWindow || t.action == cExit || t.action == cQuit)
            leaveViewer(t.action);
        else if (t.action == cKilled)
            killViewer();
        else
            deviceAction(t.action);
        return;  // one thing at a time
    }
}

int tcScriptedOperator::runsEnded() const
{
    const QWidget* panel = panelChild<QWidget>(cPanel);
    const QVariant ended = panel ? panel->property(cRunsEndedProperty) : QVariant();
    bool ok = false;
    const int count = ended.toInt(&ok);
    // Negative when the property is missing or not an integer, so the caller can tell "unknown"
    // from a real count.
    return ended.isValid() && ok ? count : cUnknownCount;
}

// The panel's state decides, never the status log: after a refused click the
// log still holds the run before it, summary and all.
void tcScriptedOperator::afterRun(int endedBefore)
{
    inRun = false;
    ++runs;
    const int endedAfter = runsEnded();
    // Example: 3 before and 3 after means the click started no run; 3 and 4 means it ended and
    // lastRunPassed is read.
    if (endedBefore == cUnknownCount || endedAfter == cUnknownCount) {
        problem(QString("run %1: the panel does not tell whether a run ended").arg(runs));
        return;
    }
    if (endedAfter == endedBefore) {
        problem(QString("run %1 did not start").arg(runs));
        return;
    }
    const QWidget* panel = panelChild<QWidget>(cPanel);
    const QVariant passed = panel ? panel->property(cRunPassedProperty) : QVariant();
    if (!passed.isValid()) {
        problem(QString("run %1 left no verdict on the panel").arg(runs));
        return;
    }
    const bool succeeded = passed.toBool();
    if (!succeeded)
        ++failedRuns;
    out(QString("operator: run %1 %2").arg(runs).arg(succeeded ? "succeeded" : "failed"));
    out(runSummary());
    reportFilesWritten();
}

// The panel clears its status log when a run starts, so once a run has
// ended the log holds that run alone; its summary is the last one in it.
QString tcScriptedOperator::runSummary() const
{
    // Example: a log ending "...\n+----\n| Test Set Summary: 5 passed" gives everything from
    // "+----" on; without a rule line it starts at the mark.
    const QString status = statusText();
    const int mark = status.lastIndexOf(cSummaryMark);
    if (mark < 0)
        return "operator: the status log shows no summary";
    const int ruleStart = status.lastIndexOf(cRule, mark);
    return status.mid(ruleStart < 0 ? mark : ruleStart + 1).trimmed();
}

void tcScriptedOperator::reportFilesWritten() const
{
    out("operator: files written:");
    // A file absent from the snapshot yields a default, invalid date that differs from its real
    // one, so new files are listed as well as changed ones; deleted files are not listed.
    const QMap<QString, QDateTime> now = filesUnderLogs();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (filesBefore.value(it.key()) != it.value())
            out("  " + it.key());
    }
}

QMap<QString, QDateTime> tcScriptedOperator::filesUnderLogs() const
{
    QMap<QString, QDateTime> files;
    const auto* edit = panelChild<QLineEdit>(cLogPathEdit);
    // The panel's log path field, which the script may have typed into, is preferred to --logs;
    // the folder is walked recursively.
    const QString base = edit ? edit->text() : logs;
    if (base.isEmpty())
        return files;
    QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).absoluteFilePath();
        files.insert(path, QFileInfo(path).lastModified());
    }
    return files;
}

void tcScriptedOperator::handleDialog(QWidget* dialog)
{
    const auto* box = qobject_cast<QMessageBox*>(dialog);
    const auto* input = qobject_cast<QInputDialog*>(dialog);
    const QString text = box ? box->text() : input ? input->labelText() : QString();
    // The first rule whose text is in the title or the body wins, so the order of the on lines
    // decides.
    for (const auto& rule : qAsConst(script.answers)) {
        if (dialog->windowTitle().contains(rule.match) || text.contains(rule.match)) {
            out(QString("operator: \"%1\" -> %2").arg(dialog->windowTitle() + " | " + text, rule.button));
            if (!answer(dialog, rule))
                answerSafely(dialog);
            return;
        }
    }
    problem(QString("unexpected dialog: %1 | %2").arg(dialog->windowTitle(), text));
    answerSafely(dialog);
}

bool tcScriptedOperator::answer(QWidget* dialog, const tcOperatorScript::tcAnswer& rule)
{
    // Device actions are done before the dialog is answered, even if the answer then fails.
    for (const QString& action : rule.deviceActions)
        deviceAction(action);
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (rule.button == "escape") {
        sendKey(dialog, Qt::Key_Escape, Qt::NoModifier, QString());
        return true;
    }
    if (cButtons.contains(rule.button)) {
        // Button words need a message box that actually has that button; anything else falls to
        // the problem below.
        QAbstractButton* b = box ? box->button(cButtons.value(rule.button)) : nullptr;
        if (b) {
            b->click();
            return true;
        }
    } else if (rule.button == "type") {
        if (auto* in = qobject_cast<QInputDialog*>(dialog)) {
            in->setTextValue(rule.text);
            in->accept();
            return true;
        }
    } else if (rule.button == "reason") {
        // The list item must match exactly, the custom text goes into the custom edit, and OK must
        // be enabled by then.
        auto* list = dialog->findChild<QListWidget*>(cReasonList);
        auto* edit = dialog->findChild<QLineEdit*>(cReasonEdit);
        auto* ok = dialog->findChild<QPushButton*>(cReasonOk);
        const auto items = list ? list->findItems(rule.text, Qt::MatchExactly) : QList<QListWidgetItem*>();
        if (!items.isEmpty() && edit && ok) {
            list->setCurrentItem(items.first());
            if (!rule.customText.isEmpty())
                sendText(edit, rule.customText);
            if (ok->isEnabled()) {
                ok->click();
                return true;
            }
        }
    }
    problem(QString("line %1: cannot answer '%2' with %3").arg(rule.line).arg(rule.match, rule.button));
    return false;
}

// What a careful person does with a dialog they did not expect: say no, or
// acknowledge it; never confirm anything.
void tcScriptedOperator::answerSafely(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // No is preferred to Ok, then the escape button, then reject or close, so nothing is
        // confirmed.
        for (auto which : {QMessageBox::No, QMessageBox::Ok}) {
            if (QAbstractButton* b = box->button(which)) {
                b->click();
                return;
            }
        }
        if (box->escapeButton()) {
            box->escapeButton()->click();
            return;
        }
    }
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
    else
        dialog->close();
}

void tcScriptedOperator::problem(const QString& text)
{
    // Any problem makes finish return eNotCarriedOut, whatever the runs did.
    ++problems;
    std::fprintf(stderr, "operator: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// The run hangs: report and leave at once; nested waits would not unwind.
void tcScriptedOperator::giveUp()
{
    // Leaves with _exit: no event loop, no destructors and no settings sync in main; the last 2000
    // characters of the status log are shown first.
    problem(QString("gave up after %1 s").arg(script.timeoutS));
    const QString status = statusText();
    out("operator: status log so far:\n" + status.right(2000));
    std::fflush(stdout);
    ::_exit(eNotCarriedOut);
}

void tcScriptedOperator::finish()
{
    pollTimer.stop();
    watchdog.stop();
    // Problems outrank failed runs: 2 runs, 1 failed and 0 problems give 1; any problem gives 2.
    const int code = problems > 0 ? eNotCarriedOut : failedRuns > 0 ? eFailed : eSucceeded;
    out(QString("operator: %1 run(s), %2 failed, %3 problem(s); exit code %4")
            .arg(runs).arg(failedRuns).arg(problems).arg(code));
    // main connects this to QApplication::exit, so the code becomes the return value of
    // app.exec().
    emit finished(code);
}
