#include "tcsimboard.h"
#include "tcconsolepty.h"
#include "tcoutputqueue.h"
#include "tcscriptrunner.h"
#include <QTextStream>

namespace {
const char cInterrupt = '\x03';
const QString cRoot = "root";
const QString cLoginPrompt = "%1 login: ";
const QString cLoginIncorrect = "Login incorrect";
const QString cInterruptEcho = "^C";
const QString cHaltedLine = "[   %1] reboot: System halted";

const QStringList cBootLog = {
    "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)",
    "Trying to boot from MMC1",
    "Starting kernel ...",
    "[    0.000000] Booting Linux on physical CPU 0x0",
    "[    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT",
    "[    1.204311] usb 1-1: new high-speed USB device number 2 using dwc2",
    "[    2.318842] EXT4-fs (mmcblk0p2): mounted filesystem with ordered data mode",
    "INIT: version 2.88 booting",
    "Starting syslogd/klogd: done",
    "",
    "Poky (Yocto Project Reference Distro) 2.6 %1 /dev/ttyS0",
    "",
};
// The part of the boot log a board that never boots gets through.
constexpr int cStuckBootLines = 3;
const QStringList cMotd = {"Last login: never", ""};
const QStringList cShutdownLog = {
    "Stopping syslogd/klogd: stopped syslogd (pid 212)",
    "Deconfiguring network interfaces... done.",
    "Sending all processes the TERM signal...",
    "Sending all processes the KILL signal...",
    "Unmounting local filesystems...",
};
constexpr int cShutdownLineMs = 60;
const QString cHaltTime = "42.318227";
constexpr int cGarbageBursts = 3;
} // namespace

tcSimBoard::tcSimBoard(const tcBoardScenario& scenario, tcConsolePty* console, QObject* parent)
    : QObject(parent),
      scenario(scenario),
      console(console),
      output(new tcOutputQueue(console, this)),
      script(new tcScriptRunner(this->scenario, output, this)),
      shell(scenario.hostname)
{
    output->setLineEnding(scenario.crlf);
    output->setChunking(scenario.chunkSize, scenario.chunkDelayMs);
    connect(console, &tcConsolePty::pluggedIn, this, &tcSimBoard::powerUp);
    connect(console, &tcConsolePty::unplugged, this, &tcSimBoard::powerOff);
    connect(console, &tcConsolePty::received, this, &tcSimBoard::input);
    connect(script, &tcScriptRunner::finished, this, [this] {
        setState(eShell);
        queueShellPrompt();
    });
    connect(script, &tcScriptRunner::consoleDied, this, [this] {
        script->stop();
        setState(eDead);
    });
    connect(script, &tcScriptRunner::consoleVanished, this, [this] {
        powerOff();
        emit consoleVanished();
    });
}

void tcSimBoard::setState(teState next)
{
    if (next == current)
        return;
    current = next;
    emit stateChanged(next);
}

void tcSimBoard::powerOff()
{
    script->stop();
    output->clear();
    lineBuffer.clear();
    swallowLineFeed = false;
    setState(eOff);
}

void tcSimBoard::powerUp()
{
    powerOff();
    shell.reset();
    setState(eBooting);
    queueBootLog();
}

void tcSimBoard::powerCycle()
{
    powerUp();
}

void tcSimBoard::queueBootLog()
{
    const int lines = scenario.bootsUp ? cBootLog.size() : cStuckBootLines;
    const int perLine = scenario.bootTimeMs / (cBootLog.size() + 1);
    for (int i = 0; i < lines; ++i) {
        if (i < cGarbageBursts && scenario.garbageBytes > 0)
            queueGarbage(scenario.garbageBytes / cGarbageBursts + (i == 0 ? scenario.garbageBytes % cGarbageBursts : 0));
        output->line(QString(cBootLog[i]).replace("%1", scenario.hostname), perLine);
    }
    if (!scenario.bootsUp)
        return;  // stays in eBooting: no prompt, no echo, no answer
    output->action([this] {
        setState(eLogin);
        queueLoginPrompt(false);
    }, perLine);
}

// Line noise as the console's UART comes up: any byte but NUL and the line
// endings, so it spoils no line of the log around it.
void tcSimBoard::queueGarbage(int count)
{
    QByteArray noise;
    for (int i = 0; i < count; ++i) {
        noiseSeed = noiseSeed * 1103515245u + 12345u;
        char c = char((noiseSeed >> 16) & 0xff);
        if (c == '\0' || c == '\n' || c == '\r')
            c = '\x7f';
        noise.append(c);
    }
    output->raw(noise);
}

void tcSimBoard::queueLoginPrompt(bool newLine)
{
    output->text((newLine ? "\n" : "") + cLoginPrompt.arg(scenario.hostname), 0, true);
}

void tcSimBoard::queueShellPrompt()
{
    output->text(shell.prompt(), 0, true);
}

void tcSimBoard::queueShutdown()
{
    setState(eHalting);
    for (const QString& line : cShutdownLog)
        output->line(line, cShutdownLineMs);
    if (!scenario.halts)
        return;  // hangs in the shutdown: silent for good
    output->line(cHaltedLine.arg(cHaltTime), cShutdownLineMs);
    output->action([this] { setState(eHalted); });
}

bool tcSimBoard::echoes() const
{
    return current == eLogin || current == eShell || current == eScript;
}

void tcSimBoard::input(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const bool swallow = swallowLineFeed && c == '\n';
        swallowLineFeed = false;
        if (swallow || c == '\r')
            continue;
        if (c == cInterrupt) {
            // The fixture sends the interrupt with a line feed; together they
            // are one keystroke's worth.
            lineBuffer.clear();
            swallowLineFeed = true;
            interrupt();
        } else if (c == '\n') {
            const QString line = QString::fromUtf8(lineBuffer);
            lineBuffer.clear();
            lineTyped(line);
        } else {
            lineBuffer.append(c);
        }
    }
}

void tcSimBoard::interrupt()
{
    switch (current) {
    case eLogin:
        queueLoginPrompt(true);
        break;
    case eScript:
        script->stop();
        output->clear();
        setState(eShell);
        Q_FALLTHROUGH();
    case eShell:
        output->line(cInterruptEcho);
        queueShellPrompt();
        break;
    default:
        break;
    }
}

void tcSimBoard::lineTyped(const QString& line)
{
    if (echoes())
        output->line(line);
    switch (current) {
    case eLogin:
        login(line);
        break;
    case eShell:
        command(line);
        break;
    case eScript:
        script->answer(line);
        break;
    default:
        break;
    }
}

void tcSimBoard::login(const QString& name)
{
    if (name.trimmed().isEmpty()) {
        queueLoginPrompt(false);
        return;
    }
    if (name.trimmed() != cRoot) {
        output->line(cLoginIncorrect);
        queueLoginPrompt(false);
        return;
    }
    for (const QString& line : cMotd)
        output->line(line);
    setState(eShell);
    queueShellPrompt();
}

void tcSimBoard::command(const QString& line)
{
    const tcBoardShell::tcOutcome outcome = shell.execute(line);
    for (const QString& text : outcome.output)
        output->line(text);
    switch (outcome.action) {
    case tcBoardShell::ePrompt:
        queueShellPrompt();
        break;
    case tcBoardShell::eStartScript:
        setState(eScript);
        script->start();
        break;
    case tcBoardShell::ePowerOff:
        queueShutdown();
        break;
    case tcBoardShell::eReboot:
        output->action([this] { powerUp(); }, cShutdownLineMs);
        break;
    case tcBoardShell::eLogout:
        shell.reset();
        setState(eLogin);
        queueLoginPrompt(true);
        break;
    }
}
