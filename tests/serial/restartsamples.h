#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// Console text for the restart watch, written after the way such output
// looks: what a running board prints that resembles its boot, and real
// restarts of the board. Shared by the watch's own tables and the suite that
// plays them through the serial console.
namespace tnRestartSamples {

// The board's boot to its shell, then the script started and its first
// tagged line, as a run finds it before a sample.
extern const QByteArray cUpAndInScript;
// The script's verdict and the shell prompt after it.
extern const QByteArray cScriptEnds;
// The test script's tag.
extern const QString cTag;

struct tcLookAlike
{
    const char* name;
    QByteArray text;
};
// Output of a healthy, running board: none of it is a restart.
QVector<tcLookAlike> lookAlikes();

struct tcRestart
{
    const char* name;
    QByteArray text;
    // The lines the restart is to be quoted with, as the board sent them.
    QStringList quoted;
};
// Real restarts of the board, from its last words to its login prompt (or,
// where the kernel announced it, at least to init).
QVector<tcRestart> restarts();

// Where a restart must be named: the offset just past the byte that
// completes its last quoted line (the login prompt's colon, or the line
// feed of init's line). Before it the watch must not have named it.
int namedAt(const tcRestart& restart);

// The text cut into pieces as reads of a port may cut it: cut 0 keeps it
// whole, cut 1 gives a byte at a time, others pseudo-random lengths of 1 to
// 48 bytes from that seed.
QList<QByteArray> cut(const QByteArray& text, int seed);

} // namespace tnRestartSamples
