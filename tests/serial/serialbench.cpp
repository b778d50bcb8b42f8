/*
 * Builds each serial test's world and drives it: the constructor points the panel's port box at
 * the pseudo-terminal's slave, and the destructor closes that port before dropping the board.
 * replyOn and writeOnAnnouncement make the board answer by connecting lambdas to the board's data
 * and a step's log signals, each lambda keeping its own count or flag in a shared pointer.
 * runInsideRun swaps the board test's step list for one body step, runs the panel, then restores
 * the list. raiseStop reports the stop flag only inside such a run.
 */
#include "serialbench.h"
#include "controller/tctestfixturecontrolwidget.h"
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

const QByteArray cShellPrompt = QByteArrayLiteral("\r\nroot@board:~# ");
const QByteArray cInterruptLine = QByteArrayLiteral("\x03\n");

namespace {
// A step that runs the test's body inside the panel's step loop.
class tcBodyStep : public tcTestStep
{
public:
    tcBodyStep(tcTestFixtureControlWidget* controller, std::function<void()> body)
        : tcTestStep(controller), body(std::move(body))
    {
    }
    teTestResult runTest() override
    {
        ran = true;
        body();
        return eNone;
    }
    bool ran = false;

private:
    std::function<void()> body;
};

const QString cWorkOrder = QStringLiteral("1-2-3");
const QString cPartNumber = QStringLiteral("80-004410");
} // namespace

SerialBench::SerialBench()
    : env(new TestEnv),
      answerer(new DialogAnswerer),
      panelWidget(new tcTestFixtureControlWidget(nullptr)),
      ptyBoard(new PtyBoard)
{
    // Without a pseudo-terminal the port box stays unset, so isReady reports false and the suites
    // skip.
    if (!ptyBoard->isOpen())
        return;
    auto* box = panelWidget->findChild<QComboBox*>(QStringLiteral("serialPortComboBox"));
    box->addItem(ptyBoard->slavePath());
    box->setCurrentText(ptyBoard->slavePath());
}

SerialBench::~SerialBench()
{
    panelWidget->closeSerialPort();
    // The panel goes first: its port must not outlive the board's side.
    panelWidget.reset();
    ptyBoard.reset();
    answerer.reset();
    env.reset();
}

bool SerialBench::isReady() const
{
    // QSerialPort names a port by its path below /dev ("pts/3").
    return ptyBoard->isOpen() && !panelWidget->serialPortName().isEmpty()
        && ptyBoard->slavePath().endsWith(panelWidget->serialPortName());
}

bool SerialBench::openPort()
{
    return panelWidget->openSerialPort();
}

QString SerialBench::statusLog() const
{
    return panelWidget->statusLogText();
}

QString SerialBench::consolePane() const
{
    return panelWidget->findChild<QTextEdit*>(QStringLiteral("consoleText"))->toPlainText();
}

void SerialBench::replyOn(const QByteArray& trigger, const QByteArray& reply, int skip, int times)
{
    auto seen = std::make_shared<int>(0);
    PtyBoard* pty = ptyBoard.get();
    // Triggers are counted over everything received so far, so one split across reads counts once
    // complete; with skip 1 and times 1 only the second trigger gets the reply.
    QObject::connect(pty, &PtyBoard::dataReceived, pty, [pty, trigger, reply, skip, times, seen](const QByteArray&) {
        const int count = pty->received().count(trigger);
        while (*seen < count) {
            ++*seen;
            if (*seen > skip && *seen <= skip + times)
                pty->write(reply);
        }
    });
}

void SerialBench::writeOnAnnouncement(tcTestStep* step, const QByteArray& bytes)
{
    PtyBoard* pty = ptyBoard.get();
    auto done = std::make_shared<bool>(false);
    QObject::connect(step, &tcTestStep::log, pty, [pty, bytes, done](const QString&, const QString& arMsg) {
        // Only the first log with a non-empty message writes; later logs are ignored.
        if (!*done && !arMsg.isEmpty()) {
            *done = true;
            pty->write(bytes);
        }
    });
}

bool SerialBench::runInsideRun(const std::function<void()>& body)
{
    panelWidget->findChild<QLineEdit*>(QStringLiteral("workOrderLineEdit"))->setText(cWorkOrder);
    panelWidget->findChild<QLineEdit*>(QStringLiteral("logPathLineEdit"))->setText(env->path(QStringLiteral("logs")));
    panelWidget->findChild<QLineEdit*>(QStringLiteral("partNumLineEdit"))->setText(cPartNumber);

    QVector<tcTestStep*>* list = panelWidget->sequences().value(panelWidget->boardTestName());
    if (!list)
        return false;
    // A copy, because the pointer is the panel's own vector, which is cleared and refilled below.
    const QVector<tcTestStep*> production = *list;
    tcBodyStep step(panelWidget.get(), [this, body] {
        body();
        // A stop with the board marked up would run the engine's own
        // shut-down; the tests here want the run to end right away.
        panelWidget->setCameraBooted(false);
    });
    // The body step lives on this stack frame, so the production list must be put back before
    // returning, or the panel would keep a dangling pointer.
    list->clear();
    list->append(&step);
    panelWidget->runTests();
    *list = production;
    return step.ran;
}

bool SerialBench::raiseStop(const QString& reason)
{
    // The true flag makes the error fatal, which is what sets the stop flag.
    panelWidget->testError(reason, true);
    return panelWidget->isStopping();
}
