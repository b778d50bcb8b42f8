#include "tcrestartwatch.h"
#include "tcrestartsigns.h"

namespace {
// A line of more bytes than this is no sign, whatever it holds: a long line
// costs nothing to pass over. Signs are plain ASCII; the line end may follow.
constexpr int cMaxSignBytes = tcRestartSigns::cMaxSignChars + 2;
} // namespace

void tcRestartWatch::reset()
{
    stage = eStarting;
    restartSign.clear();
}

void tcRestartWatch::bootOver()
{
    stage = eAtLogin;
    restartSign.clear();
}

void tcRestartWatch::feedLine(const QByteArray& line)
{
    if (stage != eRestarted && line.size() <= cMaxSignBytes)
        see(tcRestartSigns::withoutLineEnd(line), true);
}

void tcRestartWatch::feedUnfinished(const QByteArray& rest)
{
    if (stage != eRestarted && !rest.isEmpty() && rest.size() <= cMaxSignBytes)
        see(QString::fromUtf8(rest), false);
}

void tcRestartWatch::see(const QString& line, bool whole)
{
    // Banners come as whole lines; a prompt waits unfinished.
    switch (stage) {
    case eStarting:
        if (tcRestartSigns::isLoginPrompt(line))
            stage = eAtLogin;
        return;
    case eAtLogin:
        if (tcRestartSigns::isShellPrompt(line))
            stage = eInShell;
        else if (whole && tcRestartSigns::isBanner(line))
            restartSeen(line);
        return;
    case eInShell:
        if ((whole && tcRestartSigns::isBanner(line)) || tcRestartSigns::isLoginPrompt(line))
            restartSeen(line);
        return;
    case eRestarted:
        return;
    }
}

void tcRestartWatch::restartSeen(const QString& line)
{
    stage = eRestarted;
    restartSign = line;
}
