/*
 * Records a healthy transcript by running the simulated board on its own pseudo-terminal while
 * playing the fixture on the other end. tcRecorder watches that end with a socket notifier. Each
 * read appends bytes to the current turn and then settles: when the output ends in a recognised
 * prompt or script question, the recorder tags the turn with what it awaited, types the reply and
 * opens a new turn. run() spins the event loop until the halt text appears, failing past the time
 * limit. isQuestion and isFinalReport classify a line by wrapping it as a script entry.
 */
#include "boardtranscript.h"
#include "fuzzsupport.h"
#include "tcboardscenario.h"
#include "tcconsolepty.h"
#include "tcsimboard.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {
namespace {
// Boot and shutdown are paced by the scenario (a second or two); a board
// that has not halted by then never will.
constexpr int cRecordLimitMs = 30000;
constexpr int cReadChunk = 4096;
const char cLineFeed = '\n';
const QChar cBlank = QLatin1Char(' ');

// Only the text is set, so the entry's own tests (isRespond, isNotify, isFinish) judge the line.
tcScriptEntry scriptLine(const QString& line)
{
    tcScriptEntry entry;
    entry.text = line;
    return entry;
}

QString withoutCarriageReturn(QString line)
{
    // A line split at line feeds can keep its carriage return. Chopping one lets the entry see the
    // bare text.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// The fixture's end of the board's console during the recording.
class tcRecorder
{
public:
    tcRecorder(const tcBoardScenario& scenario, const tcFixtureDialogue& dialogue)
        : dialogue(dialogue), board(scenario, &console)
    {
        QString error;
        if (!console.open(&error))
            fail("the simulated board has no console");
        // Non-blocking, so the read loop stops when the terminal runs dry instead of stalling the
        // event loop.
        fd = ::open(console.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            fail("the simulated board's console does not open");
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [this] { read(); });
        // This is a copy, so takeFirst can use up one command per shell prompt without touching
        // the dialogue.
        commands = dialogue.shellCommands;
        // The first turn is the power-up: it has no input, only what the board says on starting.
        turns.append(tcBoardTurn());
    }

    ~tcRecorder()
    {
        // The notifier goes first, so it never watches a descriptor that is already closed.
        delete notifier;
        ::close(fd);
    }

    QVector<tcBoardTurn> run()
    {
        const QDeadlineTimer deadline(cRecordLimitMs);
        while (!halted) {
            if (deadline.hasExpired())
                fail("the simulated board's healthy run did not reach the halt");
            // Waits at most 10 ms per pass, so the deadline is checked at least that often.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        return turns;
    }

private:
    void read()
    {
        char buf[cReadChunk];
        ssize_t n;
        // Drains every byte available; the loop ends when read returns 0 or fails with nothing
        // left.
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            turns.last().output.append(buf, int(n));
        settle();
    }

    // Types the next line once the board waits for one.
    void settle()
    {
        if (halted)
            return;
        // The whole turn is parsed again each time, because a prompt can arrive split over several
        // reads.
        const QString text = QString::fromUtf8(turns.last().output);
        const QStringList lines = text.split(QLatin1Char(cLineFeed));
        const QString unfinished = lines.last();
        const QString lastLine = lines.size() > 1 ? withoutCarriageReturn(lines.at(lines.size() - 2)) : QString();
        // The board counts as waiting only when the tail after the last line feed ends in a blank.
        const bool prompted = unfinished.endsWith(cBlank);

        // The halt counts only once the output ends at a line feed, so a halt line still being
        // written is not cut short.
        if (text.contains(dialogue.haltText) && unfinished.isEmpty()) {
            turns.last().await = tcBoardTurn::eHalt;
            halted = true;
        } else if (board.state() == tcSimBoard::eLogin && prompted
                   && dialogue.loginPrompt.match(unfinished).hasMatch()) {
            type(tcBoardTurn::eLoginPrompt, dialogue.loginName);
        } else if (board.state() == tcSimBoard::eShell && prompted && !commands.isEmpty()
                   && dialogue.shellPrompt.match(unfinished).hasMatch()) {
            // If this turn already holds the final report, the command answers the script's end,
            // so the turn is tagged as a script line.
            const bool scriptEnded = std::any_of(lines.cbegin(), lines.cend(),
                                                 [](const QString& line) { return isFinalReport(line); });
            type(scriptEnded ? tcBoardTurn::eScriptLine : tcBoardTurn::eShellPrompt, commands.takeFirst());
        } else if (board.state() == tcSimBoard::eScript && unfinished.isEmpty() && isQuestion(lastLine)) {
            // Respond questions get the yes answer; the others get a bare line feed.
            type(tcBoardTurn::eScriptLine, scriptLine(lastLine).isRespond() ? dialogue.yesAnswer : QString());
        }
    }

    void type(tcBoardTurn::teAwait await, const QString& line)
    {
        turns.last().await = await;
        tcBoardTurn next;
        next.input = line.toUtf8() + cLineFeed;
        turns.append(next);
        // A short write counts as a failure, because the descriptor is non-blocking and nothing
        // writes the rest.
        if (::write(fd, next.input.constData(), size_t(next.input.size())) != next.input.size())
            fail("the simulated board's console took no input");
    }

    const tcFixtureDialogue& dialogue;
    tcConsolePty console;
    tcSimBoard board;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QStringList commands;
    QVector<tcBoardTurn> turns;
    bool halted = false;
};
} // namespace

QVector<tcBoardTurn> recordHealthyRun(const QString& scenarioName, const QString& scenarioDir,
                                      const tcFixtureDialogue& dialogue)
{
    tcBoardScenario scenario;
    QString error;
    // A scenario that fails to load ends the recording with the loader's own error.
    if (!loadBoardScenario(scenarioName, scenarioDir, &scenario, &error))
        fail(qPrintable("the board scenario does not load: " + error));
    tcRecorder recorder(scenario, dialogue);
    return recorder.run();
}

bool isQuestion(const QString& line)
{
    const tcScriptEntry entry = scriptLine(withoutCarriageReturn(line));
    return entry.isRespond() || entry.isNotify();
}

bool isFinalReport(const QString& line)
{
    return scriptLine(withoutCarriageReturn(line)).isFinish();
}

} // namespace fuzz
