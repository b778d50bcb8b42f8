#pragma once
#include <QByteArray>
#include <QString>

// Follows the board through one run, from what its console says, to tell
// when it started again after it had come up. Once the board has offered its
// login (the boot is over: the boot wait passes on that prompt), any banner
// of a starting board means it restarted; once it has shown its shell, its
// login prompt means so too, as the fixture expects the shell from then on.
// Before the shell, a login prompt again is no restart: the board prints it
// anew for a stray interrupt or a refused login. The signs and the rule for
// reading them are tcRestartSigns'.
class tcRestartWatch
{
public:
    // A new run: the board has not come up yet.
    void reset();
    // The board came up (the boot wait saw its login): whatever it said
    // before, a restart from here on is a new one.
    void bootOver();
    // One whole line as the board sent it, with its line end.
    void feedLine(const QByteArray& line);
    // The text after the last line feed, after each read (a prompt).
    void feedUnfinished(const QByteArray& rest);

    bool restarted() const { return stage == eRestarted; }
    // The line that showed the restart.
    QString sign() const { return restartSign; }

private:
    enum teStage { eStarting, eAtLogin, eInShell, eRestarted };
    void see(const QString& line, bool whole);
    void restartSeen(const QString& line);

    teStage stage = eStarting;
    QString restartSign;
};
