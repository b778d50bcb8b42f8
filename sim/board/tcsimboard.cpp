#include "tcsimboard.h"
#include "tcconsolepty.h"
#include "tcoutputqueue.h"
#include "tcpacketlink.h"
#include "tcscriptrunner.h"
#include <QRegularExpression>
#include <QTextStream>

namespace {
const char cInterrupt = '\x03';
const QString cRoot = "root";
const QString cLoginPrompt = "%1 login: ";
const QString cLoginIncorrect = "Login incorrect";
const QString cInterruptEcho = "^C";
const QString cHaltedLine = "[   %1] reboot: System halted";
const QString cRestartLine = "[   %1] reboot: Restarting system";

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
      link(new tcPacketLink([console](const QByteArray& bytes) { console->write(bytes); }, this)),
      output(new tcOutputQueue(link, this)),
      script(new tcScriptRunner(this->scenario, output, this)),
      shell(scenario.hostname)
{
    link->setPacketSeed(scenario.packetSeed);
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
    connect(script, &tcScriptRunner::rebooted, this, &tcSimBoard::reboot);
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
    link->clear();
    lineBuffer.clear();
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

// A restart from the running system (the reboot command, or a watchdog in
// the middle of the script): the kernel says so, then a cold boot follows
// on the same console.
void tcSimBoard::reboot()
{
    script->stop();
    setState(eHalting);
    output->line(cRestartLine.arg(cHaltTime), cShutdownLineMs);
    output->action([this] { powerUp(); });
}

// A reset from outside the system (a watchdog, a brown-out): the kernel
// has no time to say so; what was queued is cut off and the boot log
// follows at once.
void tcSimBoard::reset()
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
    output->text((newLine ? "\n" : "") + cLoginPrompt.arg(scenario.hostname));
}

void tcSimBoard::queueShellPrompt()
{
    output->text(shell.prompt());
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

// The terminal echoes each byte as it arrives, before the program reading
// the line has seen it; the interrupt echoes as "^C", a line feed with the
// board's line ending.
QByteArray tcSimBoard::echoOf(char c) const
{
    if (c == cInterrupt)
        return cInterruptEcho.toUtf8();
    if (c == '\n')
        return output->lineEnd();
    return QByteArray(1, c);
}

void tcSimBoard::input(const QByteArray& bytes)
{
    QByteArray echo;
    for (const char c : bytes) {
        if (c == '\r')
            continue;
        if (echoes())
            echo += echoOf(c);
        if (c == cInterrupt) {
            lineBuffer.clear();
            interrupt();
        } else if (c == '\n') {
            const QString line = QString::fromUtf8(lineBuffer);
            lineBuffer.clear();
            lineTyped(line);
        } else {
            lineBuffer.append(c);
        }
    }
    if (!echo.isEmpty())
        link->write(echo);
}

// The interrupt ends what runs; the program that gets the terminal back
// starts a fresh line (its "^C" is the terminal's echo). A line feed that
// follows it is a line of its own, as on a real console.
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
        output->line(QString());
        queueShellPrompt();
        break;
    default:
        break;
    }
}

void tcSimBoard::lineTyped(const QString& line)
{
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
    const QString first = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).value(0);
    if (!scenario.resetOnCommand.isEmpty() && first == scenario.resetOnCommand) {
        reset();
        return;
    }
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
        reboot();
        break;
    case tcBoardShell::eLogout:
        shell.reset();
        setState(eLogin);
        queueLoginPrompt(true);
        break;
    }
}
