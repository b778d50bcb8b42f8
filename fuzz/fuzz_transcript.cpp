// A whole healthy run of the board's console, cut where the input says, as
// a USB serial adapter cuts it: boot log, login prompt, shell prompts, the
// test script's tagged lines with the fixture's answers, shutdown and halt.
// The transcript is the simulated board's own (its healthy scenario, taken
// once at start-up); here a board plays it back through a real pseudo-
// terminal into the panel's serial port, one turn after each line the
// fixture types, while the real console steps run as a run runs them: the
// boot wait, the login, the prompt wait, the script with its listener, the
// power-off and the halt wait.
//
// Wherever the cuts fall:
// - every wait matches, on the read that completes what it waits for: the
//   board says nothing more until the fixture has typed its next line, so
//   a wait that needs a later read times out, and the fixture typing before
//   that read was delivered is a match on too little;
// - the fixture types exactly the lines of the healthy run, in order;
// - every tagged line is handled once: one dialog per question or notice,
//   and the status log is the same as when every turn arrives whole (in
//   which each line's text shows once);
// - the console log is the transcript, as one UTF-8 stream, and the
//   console pane shows it;
// - every read reaches the steps whole and in order.
#include "boardtranscript.h"
#include "common/ptyboard.h"
#include "controller/poweroff.h"
#include "controller/tcpanewriter.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include "steps/stepfactories.h"
#include "steps/tctestlisten.h"
#include "steps/tctestscript.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include "tcboardshell.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
const QString cScenario = QStringLiteral("healthy");
const QString cScenarioDir = QStringLiteral(FIXTURE_SCENARIO_DIR);
const QString cTagPattern = QStringLiteral("TESTFIXTURE");
const QString cYes = QStringLiteral("Yes");
const QString cChangeDirectory = QStringLiteral("cd ");
const QString cRunFromHere = QStringLiteral("./");
// The waits' and the listener's time-outs: long enough for a slow machine
// to deliver a whole turn byte by byte, short enough to report a wait that
// missed its match within seconds.
constexpr int cWaitTimeoutMs = 10000;
// A turn that has not reached the panel by then is a hang of ours.
constexpr int cDrainLimitMs = 10000;
constexpr int cInputsPerPanel = 500;
// The pane shows console text a little later than the log has it (it
// inserts at most every few tens of milliseconds); it is compared after
// this many runs, so that waiting for it costs little.
constexpr int cRunsPerPaneCheck = 20;
static_assert(cInputsPerPanel % cRunsPerPaneCheck == 0, "the pane is checked before the panel is replaced");
const QByteArray cInterruptLine("\x03\n");
const QByteArray cCrLf("\r\n");
const char cCarriageReturn = '\r';
const char cLineFeed = '\n';

// The cut that an input byte makes: the low six bits give a piece of 1 to
// 64 bytes (as an adapter sends them); the top two a long piece (16 to
// 1024 bytes) or a gap of a millisecond before the next.
struct tcCut
{
    int length = INT_MAX;
    int gapMs = 0;
};

tcCut cutOf(uint8_t byte)
{
    constexpr int cLengthBits = 0x3f;
    constexpr int cLongPiece = 2;
    constexpr int cGapPiece = 3;
    constexpr int cLongFactor = 16;
    const int length = (byte & cLengthBits) + 1;
    const int kind = byte >> 6;
    if (kind == cLongPiece)
        return {length * cLongFactor, 0};
    return {length, kind == cGapPiece ? 1 : 0};
}

// Where in a turn the fixture may type its next line: just past what it
// waits for.
int dueOffset(const fuzz::tcBoardTurn& turn, const QRegularExpression& prompt)
{
    const QString text = QString::fromUtf8(turn.output);
    int end = -1;
    switch (turn.await) {
    case fuzz::tcBoardTurn::eLoginPrompt:
    case fuzz::tcBoardTurn::eShellPrompt: {
        const QRegularExpression pattern =
            turn.await == fuzz::tcBoardTurn::eLoginPrompt ? QRegularExpression(tcTestWait::cLoginPattern) : prompt;
        const QRegularExpressionMatch match = pattern.match(text);
        end = match.hasMatch() ? match.capturedEnd() : -1;
        break;
    }
    case fuzz::tcBoardTurn::eScriptLine:
    case fuzz::tcBoardTurn::eHalt: {
        int start = 0;
        for (int lineEnd; (lineEnd = text.indexOf(QLatin1Char(cLineFeed), start)) >= 0; start = lineEnd + 1) {
            const QString line = text.mid(start, lineEnd - start);
            const bool awaited = turn.await == fuzz::tcBoardTurn::eHalt
                                     ? line.contains(tcTestWait::cHaltPattern)
                                     : fuzz::isQuestion(line) || fuzz::isFinalReport(line);
            if (awaited) {
                end = lineEnd + 1;
                break;
            }
        }
        break;
    }
    }
    if (end < 0)
        fuzz::fail("a turn of the transcript lacks what the fixture waits for");
    return text.left(end).toUtf8().size();
}

// The board's end of the pseudo-terminal, playing the transcript back.
class tcReplay
{
public:
    void load(PtyBoard* boardEnd, const QVector<fuzz::tcBoardTurn>& recorded, const QRegularExpression& prompt)
    {
        pty = boardEnd;
        turns = recorded;
        dues.clear();
        for (const fuzz::tcBoardTurn& turn : turns)
            dues << dueOffset(turn, prompt);
    }

    void start(const uint8_t* data, size_t size)
    {
        cuts = data;
        cutCount = size;
        piece = 0;
        turn = 0;
        sent = 0;
        inFlight.clear();
        typed.clear();
        nextTyped = false;
        pumpQueued = false;
        pump();
    }

    bool isDone() const
    {
        return turn == turns.size() - 1 && sent == turns.at(turn).output.size() && inFlight.isEmpty()
               && typed.isEmpty();
    }
    // The last turn has reached the panel up to what the fixture waits for.
    bool lastTurnDue() const { return turn == turns.size() - 1 && delivered() >= dues.at(turn); }

    // A read of the panel's port, as its steps get it.
    void delivered(const QByteArray& chunk)
    {
        if (!inFlight.startsWith(chunk))
            fuzz::fail("a read that the board did not send, or out of order");
        inFlight.remove(0, chunk.size());
        if (inFlight.isEmpty())
            queuePump();
    }

    // Bytes the fixture typed.
    void typedBytes(const QByteArray& bytes)
    {
        typed += bytes;
        for (;;) {
            // The waits' periodic interrupts may come at any time: a wait
            // that takes longer than its break interval sends them.
            if (typed.startsWith(cInterruptLine)) {
                typed.remove(0, cInterruptLine.size());
                continue;
            }
            if (typed.isEmpty() || cInterruptLine.startsWith(typed))
                return;
            if (nextTyped || turn + 1 >= turns.size())
                fuzz::fail("the fixture typed a line before the board asked for one");
            const QByteArray& expected = turns.at(turn + 1).input;
            if (!typed.startsWith(expected.left(typed.size())))
                fuzz::fail("the fixture typed a line that a healthy run does not");
            if (typed.size() < expected.size())
                return;
            if (delivered() < dues.at(turn))
                fuzz::fail("the fixture went on before the read that completes what it waits for");
            typed.remove(0, expected.size());
            nextTyped = true;
            queuePump();
        }
    }

private:
    int delivered() const { return sent - inFlight.size(); }

    void queuePump()
    {
        if (pumpQueued)
            return;
        pumpQueued = true;
        QTimer::singleShot(gapMs, [this] {
            pumpQueued = false;
            pump();
        });
    }

    // Sends the next piece once the last one was read, holding back the
    // rest of a turn, once the fixture has what it waits for, until the
    // fixture has typed its next line.
    void pump()
    {
        if (!inFlight.isEmpty())
            return;
        for (;;) {
            const QByteArray& output = turns.at(turn).output;
            if (sent < output.size()) {
                if (sent >= dues.at(turn) && !nextTyped)
                    return;
                const tcCut cut = cutCount == 0 ? tcCut() : cutOf(cuts[piece++ % cutCount]);
                gapMs = cut.gapMs;
                const QByteArray bytes = output.mid(sent, cut.length);
                sent += bytes.size();
                inFlight = bytes;
                pty->write(bytes);
                return;
            }
            if (!nextTyped || turn + 1 >= turns.size())
                return;
            ++turn;
            sent = 0;
            nextTyped = false;
        }
    }

    PtyBoard* pty = nullptr;
    QVector<fuzz::tcBoardTurn> turns;
    QVector<int> dues;
    const uint8_t* cuts = nullptr;
    size_t cutCount = 0;
    size_t piece = 0;
    int gapMs = 0;
    int turn = 0;
    int sent = 0;
    QByteArray inFlight;
    QByteArray typed;
    bool nextTyped = false;
    bool pumpQueued = false;
};

// Counts the operator dialogs of the test script.
class tcDialogCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()
            && dialog->windowTitle() == tcTestListen::cTestScriptTitle)
            ++count;
        return false;
    }
};

// The console steps of a run, in the order a run takes them.
struct tcRunSteps
{
    std::unique_ptr<tcTestWait> boot;
    std::unique_ptr<tcTestWriteLine> login;
    std::unique_ptr<tcTestWait> prompt;
    std::unique_ptr<tcTestScript> script;
    std::unique_ptr<tcTestWriteLine> powerOff;
    std::unique_ptr<tcTestWait> halt;
};

PtyBoard* board = nullptr;
// A plain pointer, kept until the process ends: a panel destroyed by a
// static destructor would outlive the host's settings store.
tcTestFixtureControlWidget* panel = nullptr;
tcRunSteps* steps = nullptr;
tcReplay replay;
tcDialogCounter* dialogs = nullptr;
QString expectedConsole;
QString expectedStatus;
int expectedDialogs = 0;
int inputs = 0;
// Where the console pane's text of the runs not yet compared begins, and how
// many runs that is.
int paneStart = 0;
int paneRuns = 0;
// The console text as the console log gets it: the panel keeps no copy in
// memory, so the fuzzer writes its own from the same text, the same way.
QTextDocument* mirrorDocument = nullptr;
tcPaneWriter* consoleMirror = nullptr;

QTextDocument* consolePane()
{
    return panel->findChild<QTextEdit*>("consoleText")->document();
}

int paneEnd()
{
    // The document counts its last paragraph separator too.
    return consolePane()->characterCount() - 1;
}

QString scriptPath()
{
    return tcBoardShell::cScriptFolder + QLatin1Char('/') + tcBoardShell::cScriptName;
}

void freshPanel()
{
    delete steps;
    delete consoleMirror;
    delete mirrorDocument;
    delete panel;
    panel = fuzz::newPanel().release();
    mirrorDocument = new QTextDocument;
    consoleMirror = new tcPaneWriter(mirrorDocument, tcPaneWriter::eConsoleLineEnds);
    QObject::connect(&panel->serialConsole(), &tcSerialConsole::textReceived, panel,
                     [](const QString& text) { consoleMirror->append(text, QTextCharFormat()); });
    paneStart = paneEnd();
    paneRuns = 0;
    QComboBox* ports = panel->findChild<QComboBox*>("serialPortComboBox");
    ports->addItem(board->slavePath());
    ports->setCurrentText(board->slavePath());
    if (!panel->openSerialPort())
        fuzz::fail("the pseudo-terminal did not open");
    QObject::connect(panel, &tcTestFixtureControlWidget::receivedSerialData, panel,
                     [](const QByteArray& chunk) { replay.delivered(chunk); });
    steps = new tcRunSteps{
        std::unique_ptr<tcTestWait>(newWaitForLogin(panel, cWaitTimeoutMs, false, cWaitTimeoutMs)),
        std::unique_ptr<tcTestWriteLine>(newLoginAsRoot(panel)),
        std::unique_ptr<tcTestWait>(newPresetPromptWait(panel)),
        std::make_unique<tcTestScript>(panel, scriptPath(), cWaitTimeoutMs, cTagPattern),
        std::make_unique<tcTestWriteLine>(panel, tnPowerOff::cCommand),
        std::unique_ptr<tcTestWait>(newWaitForHalt(panel, cWaitTimeoutMs, false, tnPowerOff::cHaltBreakMs)),
    };
}

void expectPass(teTestResult result, const char* what)
{
    if (result != ePass)
        fuzz::fail(what);
}

// One run of the console steps against the transcript, cut as the input
// says; returns the status log it wrote.
QString runDialogue(const uint8_t* data, size_t size)
{
    const int consoleStart = consoleMirror->text().size();
    const int statusStart = panel->statusLogText().size();
    const int failuresBefore = panel->failureList().size();
    dialogs->count = 0;

    replay.start(data, size);
    expectPass(steps->boot->runTest(), "the boot wait did not see the login prompt");
    steps->login->runTest();
    expectPass(steps->prompt->runTest(), "the prompt wait after the login did not see the prompt");
    expectPass(steps->script->runTest(), "the test script did not pass");
    steps->powerOff->runTest();
    expectPass(steps->halt->runTest(), "the halt wait did not see the halt");
    if (!replay.lastTurnDue())
        fuzz::fail("the halt wait matched before the halt line was complete");

    const QDeadlineTimer deadline(cDrainLimitMs);
    while (!replay.isDone()) {
        if (deadline.hasExpired())
            fuzz::fail("the transcript never reached the panel in full");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (panel->failureList().size() != failuresBefore)
        fuzz::fail("a step reported a failure");
    if (dialogs->count != expectedDialogs)
        fuzz::fail("the script's questions and notices were not each shown once");
    if (consoleMirror->text().mid(consoleStart) != expectedConsole)
        fuzz::fail("the console log differs from the transcript");
    ++paneRuns;
    return panel->statusLogText().mid(statusStart);
}

// The console pane shows the transcript once per run since the last check.
void checkPane()
{
    const QString expected = expectedConsole.repeated(paneRuns);
    if (!QTest::qWaitFor([&expected] { return paneEnd() - paneStart >= expected.size(); }, cDrainLimitMs))
        fuzz::fail("the console pane never showed the whole transcript");
    QTextCursor cursor(consolePane());
    cursor.setPosition(paneStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QString shown = cursor.selectedText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char(cLineFeed));
    if (shown != expected)
        fuzz::fail("the console pane differs from the transcript");
    paneStart = paneEnd();
    paneRuns = 0;
}

QByteArray wholeOutput(const QVector<fuzz::tcBoardTurn>& turns)
{
    QByteArray all;
    for (const fuzz::tcBoardTurn& turn : turns)
        all += turn.output;
    return all;
}

// The console log holds the board's text as one UTF-8 stream, each line
// ended by a line feed.
QString consoleTextOf(const QByteArray& transcript)
{
    if (transcript.count(cCarriageReturn) != transcript.count(cCrLf))
        fuzz::fail("the transcript has a carriage return of its own");
    QString text = QString::fromUtf8(transcript);
    text.remove(QLatin1Char(cCarriageReturn));
    return text;
}

// Each tagged line's text, after its tag, shows once in the status log (the
// final report shows as the listener's result instead).
void checkEachLineShownOnce(const QByteArray& transcript, const QString& status)
{
    const QStringList lines = QString::fromUtf8(transcript).split(QLatin1Char(cLineFeed));
    for (const QString& line : lines) {
        if (!line.startsWith(cTagPattern) || fuzz::isFinalReport(line))
            continue;
        const QString text = line.section(QLatin1Char(':'), -1).trimmed();
        if (status.count(text) != 1)
            fuzz::fail("a tagged line of the whole transcript was not shown once in the status log");
    }
}

fuzz::tcFixtureDialogue healthyFixture()
{
    fuzz::tcFixtureDialogue dialogue;
    dialogue.loginName = steps->login->lineText();
    dialogue.shellCommands << cChangeDirectory + tcBoardShell::cScriptFolder
                           << cRunFromHere + tcBoardShell::cScriptName << tnPowerOff::cCommand;
    dialogue.yesAnswer = cYes;
    dialogue.loginPrompt = QRegularExpression(tcTestWait::cLoginPattern);
    dialogue.shellPrompt = QRegularExpression(steps->prompt->pattern());
    dialogue.haltText = tcTestWait::cHaltPattern;
    return dialogue;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    fuzz::setPreferredAnswers(QMessageBox::Yes | QMessageBox::Ok);
    dialogs = new tcDialogCounter;
    qApp->installEventFilter(dialogs);
    board = new PtyBoard;
    if (!board->isOpen())
        fuzz::fail("no pseudo-terminal");
    QObject::connect(board, &PtyBoard::dataReceived, board, [](const QByteArray& bytes) { replay.typedBytes(bytes); });
    freshPanel();

    const fuzz::tcFixtureDialogue dialogue = healthyFixture();
    const QVector<fuzz::tcBoardTurn> turns = fuzz::recordHealthyRun(cScenario, cScenarioDir, dialogue);
    replay.load(board, turns, dialogue.shellPrompt);
    const QByteArray transcript = wholeOutput(turns);
    expectedConsole = consoleTextOf(transcript);
    for (const QString& line : QString::fromUtf8(transcript).split(QLatin1Char(cLineFeed))) {
        if (fuzz::isQuestion(line))
            ++expectedDialogs;
    }
    // Every turn whole: the status log each cut run must write.
    expectedStatus = runDialogue(nullptr, 0);
    checkEachLineShownOnce(transcript, expectedStatus);
    checkPane();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (runDialogue(data, size) != expectedStatus)
        fuzz::fail("the status log differs from the one of the whole transcript");
    board->clearReceived();
    if (++inputs % cRunsPerPaneCheck == 0) {
        checkPane();
        if (inputs % cInputsPerPanel == 0)
            freshPanel();
    }
    return 0;
}
