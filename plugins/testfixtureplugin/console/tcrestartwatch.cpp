#include "tcrestartwatch.h"

namespace {
// A line of more bytes than this is no sign, whatever it holds: a long line
// costs nothing to pass over. Signs are plain ASCII after any line noise;
// the line end may follow.
constexpr int cMaxSignBytes = tcRestartSigns::cMaxSignChars + 2;
} // namespace

void tcRestartWatch::reset()
{
    board = eStarting;
    drop();
}

void tcRestartWatch::bootOver()
{
    board = eUp;
    drop();
}

void tcRestartWatch::feedLine(const QByteArray& line)
{
    if (board == eRestarted)
        return;
    if (line.size() <= cMaxSignBytes) {
        see(tcRestartSigns::withoutLineEnd(line), true);
        return;
    }
    // Boot logs have long lines too (the kernel's command line); only the
    // script's tag says that this one is the running system's.
    if (reached != tcRestartSigns::eNoStage && carriesTag(QString::fromUtf8(line)))
        drop();
}

void tcRestartWatch::feedUnfinished(const QByteArray& rest)
{
    if (board != eRestarted && !rest.isEmpty() && rest.size() <= cMaxSignBytes)
        see(QString::fromUtf8(rest), false);
}

void tcRestartWatch::see(const QString& line, bool whole)
{
    const bool shell = tcRestartSigns::isShellPrompt(line);
    const bool login = tcRestartSigns::isLoginPrompt(line);
    if (board == eStarting) {
        if (shell || login)
            board = eUp;
        return;
    }
    if (shell || carriesTag(line)) {
        drop();
    } else if (login) {
        // A login prompt ends every boot: it names the one that got through
        // init, and any other was none.
        if (reached == tcRestartSigns::eInitStage) {
            // Quoted as far as it named the restart: its blank may be still
            // to come.
            QString prompt = line;
            while (prompt.endsWith(QLatin1Char(' ')))
                prompt.chop(1);
            candidate << prompt;
            board = eRestarted;
        } else {
            drop();
        }
    } else if (whole) {
        // Banners come as whole lines; a prompt waits unfinished.
        const tcRestartSigns::teStage stage = tcRestartSigns::stageOf(line);
        if (stage != tcRestartSigns::eNoStage)
            follow(stage, line);
    }
}

void tcRestartWatch::follow(tcRestartSigns::teStage stage, const QString& line)
{
    using S = tcRestartSigns;
    switch (stage) {
    case S::eResetStage:
        open(stage, line);
        return;
    case S::eLoaderStage:
        // The boot loader starts a boot, or the boot over again.
        if (reached == S::eNoStage || reached == S::eKernelStage || reached == S::eInitStage)
            open(stage, line);
        else if (reached == S::eResetStage)
            candidate << line;
        reached = stage;
        return;
    case S::eKernelStage:
    case S::eInitStage:
        // Each follows the stage before it, or repeats its own.
        if (reached == stage)
            return;
        if (reached != S::teStage(stage - 1)) {
            drop();
            return;
        }
        candidate << line;
        reached = stage;
        if (stage == S::eInitStage && announced)
            board = eRestarted;
        return;
    case S::eNoStage:
        return;
    }
}

void tcRestartWatch::open(tcRestartSigns::teStage stage, const QString& line)
{
    reached = stage;
    announced = stage == tcRestartSigns::eResetStage;
    candidate = QStringList{line};
}

void tcRestartWatch::drop()
{
    reached = tcRestartSigns::eNoStage;
    announced = false;
    candidate.clear();
}

bool tcRestartWatch::carriesTag(const QString& line) const
{
    return !scriptTag.pattern().isEmpty() && scriptTag.match(line).hasMatch();
}
