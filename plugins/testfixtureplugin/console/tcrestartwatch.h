#pragma once
#include "tcrestartsigns.h"
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Follows the board through one run, from what its console says, to tell
// when it started again after it had come up: by the rule above the sign
// table (tcrestartsigns.cpp), the boot in order, never by one line. The
// board is up once it offered its login or showed its shell (or the boot
// wait said so); its first boot is no restart.
class tcRestartWatch
{
public:
    // A new run: the board has not come up yet.
    void reset();
    // The board came up (the boot wait saw its login): whatever it said
    // before, a restart from here on is a new one.
    void bootOver();
    // The test script's tag: a line carrying it is the running system's.
    void setScriptTag(const QRegularExpression& tag) { scriptTag = tag; }
    void clearScriptTag() { scriptTag = QRegularExpression(); }
    // One whole line as the board sent it, with its line end.
    void feedLine(const QByteArray& line);
    // The text after the last line feed, after each read (a prompt).
    void feedUnfinished(const QByteArray& rest);

    bool restarted() const { return board == eRestarted; }
    // The console lines that showed the restart, as the board sent them
    // (without their line ends): the first of each stage of its boot, in
    // boot order, and the login prompt without its blank. Empty until it is
    // named.
    QStringList lines() const { return restarted() ? candidate : QStringList(); }

private:
    enum teBoard { eStarting, eUp, eRestarted };
    void see(const QString& line, bool whole);
    void follow(tcRestartSigns::teStage stage, const QString& line);
    void open(tcRestartSigns::teStage stage, const QString& line);
    void drop();
    bool carriesTag(const QString& line) const;

    teBoard board = eStarting;
    // The boot seen so far since the board was up: its last stage, whether
    // the kernel's restart line began it, and its quoted lines.
    tcRestartSigns::teStage reached = tcRestartSigns::eNoStage;
    bool announced = false;
    QStringList candidate;
    QRegularExpression scriptTag;
};
