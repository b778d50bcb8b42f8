/*
 * Builds a panel with valid session fields, a scratch log folder and a pseudo-terminal board
 * selected as its serial port, plus two kinds of step for it to run. The constructor routes every
 * chunk the board receives to answerBoard, which writes back the replies registered with replyOn;
 * behaveAsHealthyBoard registers a whole login and script conversation that way. Tests install
 * steps with useSteps, press the button, then read results through children found by object name
 * and through log paths built from base and cWorkOrder.
 */
#include "engineharness.h"
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {
// A waiting test step never outlives this, so a broken stop cannot hang.
constexpr int cWaitingStepLimitMs = 60000;
const char* const cLogBaseName = "logs";
} // namespace

const QString EngineHarness::cTestName = "USB 3 Interface Board";
const QString EngineHarness::cWorkOrder = "12-34-567";

tcScriptedStep::tcScriptedStep(tcTestFixtureControlWidget* controller, teTestResult aeResult)
    : tcTestStep(controller), result(aeResult)
{
}

// Returns the step itself so an error and an action can be chained onto scripted(...) before the
// step is handed to useSteps.
tcScriptedStep* tcScriptedStep::withError(const QString& text, bool abFatal)
{
    error = text;
    fatal = abFatal;
    return this;
}

tcScriptedStep* tcScriptedStep::withAction(std::function<void()> fn)
{
    action = std::move(fn);
    return this;
}

// runCount rises on every call; the action runs before testError and logResult are emitted, and an
// empty error emits no testError.
teTestResult tcScriptedStep::runTest()
{
    ++runCount;
    emit log(name, "scripted step", eNone);
    if (action)
        action();
    if (!error.isEmpty())
        emit testError(error, fatal);
    emit logResult(result);
    return result;
}

void tcScriptedStep::NewFrame(tpImageBuffer)
{
    ++frameCount;
}

tcWaitingStep::tcWaitingStep(tcTestFixtureControlWidget* controller, std::function<void()> fn)
    : tcTestStep(controller), onWait(std::move(fn))
{
}

teTestResult tcWaitingStep::runTest()
{
    emit log(name, "waiting step", eNone);
    released = false;
    if (onWait)
        QTimer::singleShot(0, this, onWait);
    const QDeadlineTimer limit(cWaitingStepLimitMs);
    while (!released && !limit.hasExpired()) {
        waitSlice();
        if (stopRequested()) {
            emit logResult(eCancelled);
            return eCancelled;
        }
    }
    const teTestResult result = released ? ePass : eFail;
    emit logResult(result);
    return result;
}

// makePanel is called in the delegated constructor's body, after every member including ownPanel
// is initialised, so the lambda may assign ownPanel there; the harness then owns the panel.
EngineHarness::EngineHarness()
    : EngineHarness([this] { return (ownPanel = std::make_unique<tcTestFixtureControlWidget>(nullptr)).get(); })
{
}

EngineHarness::EngineHarness(const std::function<tcTestFixtureControlWidget*()>& makePanel)
{
    base = env.path(cLogBaseName);
    QDir().mkpath(base);
    widget = makePanel();
    spin("mainBoardSnSpinBox")->setValue(cMainSerial);
    lineEdit("mainBoardPnLineEdit")->setText("80-001111");
    spin("daughterCardSnSpinBox")->setValue(cDaughterSerial);
    lineEdit("daughterCardPnLineEdit")->setText("80-002222");
    lineEdit("workOrderLineEdit")->setText(cWorkOrder);
    serialSpin()->setValue(cDeviceSerial);
    lineEdit("partNumLineEdit")->setText("80-004410");
    lineEdit("revLineEdit")->setText("B");
    lineEdit("logPathLineEdit")->setText(base);
    usePort();
    QObject::connect(&ptyBoard, &PtyBoard::dataReceived, &ptyBoard,
                     [this](const QByteArray& bytes) { answerBoard(bytes); });
}

EngineHarness::~EngineHarness() = default;

QString EngineHarness::logFolder() const
{
    // The 12-34 level repeats the first two groups of cWorkOrder, so changing one of them needs
    // the other changed too.
    return base + "/12-34/WO " + cWorkOrder + "/";
}

void EngineHarness::useSteps(const QVector<tcTestStep*>& steps)
{
    // qDeleteAll frees the steps already in the list before the new pointers replace them, so a
    // step must not be passed in twice.
    QVector<tcTestStep*>* list = widget->sequences().value(cTestName);
    qDeleteAll(*list);
    *list = steps;
}

tcScriptedStep* EngineHarness::scripted(teTestResult result)
{
    return new tcScriptedStep(widget.data(), result);
}

void EngineHarness::usePort(const QString& portName)
{
    // An empty name selects the board's own pseudo-terminal; the name is added only when the box
    // lacks it, so repeated calls add no duplicates.
    const QString name = portName.isEmpty() ? ptyBoard.slavePath() : portName;
    auto* box = widget->findChild<QComboBox*>("serialPortComboBox");
    if (box->findText(name) < 0)
        box->addItem(name);
    box->setCurrentText(name);
}

void EngineHarness::replyOn(const QByteArray& trigger, const QByteArray& reply)
{
    replies.append({trigger, reply});
    answered.append(0);
}

void EngineHarness::behaveAsHealthyBoard()
{
    // The timer is made once, parented to the board, and restarted on later calls; every 200 ms it
    // writes a login prompt until root and a newline have been received.
    if (!loginOffer) {
        loginOffer = new QTimer(&ptyBoard);
        QObject::connect(loginOffer, &QTimer::timeout, &ptyBoard, [this] {
            if (ptyBoard.received().contains("root\n"))
                loginOffer->stop();
            else
                ptyBoard.write("\r\nfixture login: ");
        });
    }
    loginOffer->start(200);
    replyOn("root\n", "root@fixture:~# ");
    replyOn("\x03", "\r\nroot@fixture:~# ");
    replyOn("cd /home/root/io_test_fixture\n", "root@fixture:~/io_test_fixture# ");
    replyOn("./run_usb3_test.sh\n", "Test script version: 12\nTESTFIXTURE:RESPOND:Is the LED on?\n");
    replyOn("Yes\n", "TESTFIXTURE:FINISH:SUCCESS\n");
    replyOn("poweroff\n", "reboot: System halted\n");
}

void EngineHarness::answerBoard(const QByteArray& bytes)
{
    heard.append(bytes);
    for (int i = 0; i < replies.size(); ++i) {
        // heard keeps every byte so far, so a trigger split across chunks still matches; each
        // occurrence not yet answered gets one reply, and answered[i] catches up to the count.
        const int seen = heard.count(replies.at(i).first);
        for (; answered[i] < seen; ++answered[i])
            ptyBoard.write(replies.at(i).second);
    }
}

void EngineHarness::clickRun()
{
    button()->click();
}

QPushButton* EngineHarness::button() const
{
    return widget->findChild<QPushButton*>("runCancelButton");
}

QProgressBar* EngineHarness::progress() const
{
    return widget->findChild<QProgressBar*>("testProgressBar");
}

QTextEdit* EngineHarness::statusPane() const
{
    return widget->findChild<QTextEdit*>("testText");
}

QTextEdit* EngineHarness::consolePane() const
{
    return widget->findChild<QTextEdit*>("consoleText");
}

QLabel* EngineHarness::portLabel() const
{
    return widget->findChild<QLabel*>("serialPortStatusLabel");
}

QSpinBox* EngineHarness::serialSpin() const
{
    return spin("serialNumSpinBox");
}

QLineEdit* EngineHarness::lineEdit(const char* name) const
{
    return widget->findChild<QLineEdit*>(name);
}

QSpinBox* EngineHarness::spin(const char* name) const
{
    return widget->findChild<QSpinBox*>(name);
}

QString EngineHarness::statusText() const
{
    return widget->statusLogText();
}

QColor EngineHarness::statusColour(const QString& text) const
{
    QTextCursor found = statusPane()->document()->find(text);
    if (found.isNull())
        return QColor();
    // The format at a position is that of the character before it.
    QTextCursor at(statusPane()->document());
    // The format at one past the match's start is that of its first character: a match at 10 reads
    // position 11.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

QStringList EngineHarness::filesInLogFolder() const
{
    return QDir(logFolder()).entryList(QDir::Files, QDir::Name);
}

QString EngineHarness::readFile(const QString& name) const
{
    QFile file(logFolder() + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString EngineHarness::summaryFile() const
{
    const QStringList names = QDir(logFolder()).entryList({"WO *.log"}, QDir::Files);
    return names.size() == 1 ? names.first() : QString();
}

QStringList EngineHarness::summaryLines() const
{
    const QString text = readFile(summaryFile());
    QStringList lines = text.split('\n');
    // The file's final newline would leave a trailing empty line, which is dropped; an empty or
    // absent file, split into one empty string, gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
