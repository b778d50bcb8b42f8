#include "tcrestartsigns.h"

namespace {
// A kernel log line's time stamp: "[    0.000000] ", "[   42.318227] ".
const QString cKernelStamp = QStringLiteral("\\[ *[0-9]+\\.[0-9]{6}\\] ");

QRegularExpression kernelLine(const QString& message)
{
    return QRegularExpression(QLatin1Char('^') + cKernelStamp + message + QLatin1Char('$'));
}

const QRegularExpression cLoginPrompt(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]* login: ?$"));
// user@host:folder# with the folder free of blanks; what follows is the
// echo of a command.
const QRegularExpression cShellPrompt(QStringLiteral("^[A-Za-z0-9_.-]+@[A-Za-z0-9._-]+:[^ #]*# "));
} // namespace

const QVector<tcRestartSigns::tcBanner>& tcRestartSigns::banners()
{
    static const QVector<tcBanner> table = {
        // U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)
        {"boot loader", QRegularExpression(QStringLiteral("^U-Boot (SPL )?[0-9]{4}\\.[0-9]{2}\\S* \\(.+\\)$"))},
        {"boot loader hands over", QRegularExpression(QStringLiteral("^Starting kernel \\.\\.\\.$"))},
        // [    0.000000] Booting Linux on physical CPU 0x0
        {"kernel starts", kernelLine(QStringLiteral("Booting Linux on physical CPU \\S+"))},
        // [    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT
        {"kernel version", kernelLine(QStringLiteral("Linux version [0-9]\\S* \\(.+"))},
        // INIT: version 2.88 booting
        {"init starts", QRegularExpression(QStringLiteral("^INIT: version [0-9][0-9.]* booting$"))},
        // [   42.318227] reboot: Restarting system
        {"kernel restarts", kernelLine(QStringLiteral("reboot: Restarting system"))},
    };
    return table;
}

bool tcRestartSigns::isBanner(const QString& line)
{
    if (line.size() > cMaxSignChars)
        return false;
    for (const tcBanner& banner : banners()) {
        if (banner.pattern.match(line).hasMatch())
            return true;
    }
    return false;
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
