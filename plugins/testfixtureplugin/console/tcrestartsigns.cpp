#include "tcrestartsigns.h"

namespace {
// A kernel log line's time stamp: "[    0.000000] ", "[   42.318227] ".
const QString cKernelStamp = QStringLiteral("\\[ *[0-9]+\\.[0-9]{6}\\] ");

// A banner ends the line; where it begins is checked against the noise rule.
QRegularExpression banner(const QString& text)
{
    return QRegularExpression(text + QLatin1Char('$'));
}

QRegularExpression kernelLine(const QString& message)
{
    return banner(cKernelStamp + message);
}

const QRegularExpression cLoginPrompt(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]* login: ?$"));
// user@host:folder# with the folder free of blanks; what follows is the
// echo of a command.
const QRegularExpression cShellPrompt(QStringLiteral("^[A-Za-z0-9_.-]+@[A-Za-z0-9._-]+:[^ #]*# "));
} // namespace

// The rule: a restart is the boot in order, with nothing of the running
// system between (its shell prompt, the test script's tagged lines): the
// kernel's restart line or none, the boot loader, the kernel, init, the login
// prompt. It is named at the login prompt, or already at init when the
// kernel's restart line opened it. No banner alone is a restart: a running
// system prints each of them too (dmesg, its boot loader's version).
const QVector<tcRestartSigns::tcBanner>& tcRestartSigns::banners()
{
    static const QVector<tcBanner> table = {
        // [   42.318227] reboot: Restarting system
        {eResetStage, "kernel restarts", kernelLine(QStringLiteral("reboot: Restarting system"))},
        // U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)
        {eLoaderStage, "boot loader",
         banner(QStringLiteral("U-Boot ((SPL|TPL) )?[0-9]{4}\\.[0-9]{2}\\S* \\(.+\\)"))},
        {eLoaderStage, "boot loader hands over", banner(QStringLiteral("Starting kernel \\.\\.\\."))},
        // [    0.000000] Booting Linux on physical CPU 0x0
        {eKernelStage, "kernel starts", kernelLine(QStringLiteral("Booting Linux on physical CPU \\S+"))},
        // [    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT
        {eKernelStage, "kernel version", kernelLine(QStringLiteral("Linux version [0-9]\\S* \\(.+"))},
        // INIT: version 2.88 booting
        {eInitStage, "init starts", banner(QStringLiteral("INIT: version [0-9][0-9.]* booting"))},
    };
    return table;
}

tcRestartSigns::teStage tcRestartSigns::stageOf(const QString& line)
{
    if (line.size() > cMaxSignChars)
        return eNoStage;
    for (const tcBanner& sign : banners()) {
        const QRegularExpressionMatch match = sign.pattern.match(line);
        if (!match.hasMatch())
            continue;
        // Bytes that were no UTF-8 decode to the replacement character.
        const int start = match.capturedStart();
        if (start == 0 || line.leftRef(start).contains(QChar::ReplacementCharacter))
            return sign.stage;
    }
    return eNoStage;
}

bool tcRestartSigns::isLoginPrompt(const QString& line)
{
    return line.size() <= cMaxSignChars && cLoginPrompt.match(line).hasMatch();
}

bool tcRestartSigns::isShellPrompt(const QString& line)
{
    return line.size() <= cMaxSignChars && cShellPrompt.match(line).hasMatch();
}

QString tcRestartSigns::withoutLineEnd(const QByteArray& line)
{
    int end = line.size();
    if (end > 0 && line.at(end - 1) == '\n')
        --end;
    if (end > 0 && line.at(end - 1) == '\r')
        --end;
    return QString::fromUtf8(line.constData(), end);
}
