#pragma once
// A whole healthy boot-and-script transcript of the simulated board, taken
// from the simulator itself: what the board said after each line the
// fixture typed, as the board said it.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QVector>

namespace fuzz {

// One turn of the dialogue: the line the fixture typed (none before the
// first turn, the power-up) and everything the board said until it waited
// for the next line.
struct tcBoardTurn
{
    // What the fixture waits for at the end of the turn: a prompt, a tagged
    // line of the script it answers or that ends the script, the halt.
    enum teAwait { eLoginPrompt, eShellPrompt, eScriptLine, eHalt };

    QByteArray input;   // with its line feed; empty for the power-up
    QByteArray output;  // the board's bytes, echo and line endings included
    teAwait await = eLoginPrompt;
};

// What a healthy fixture types and how it recognises the board's prompts.
struct tcFixtureDialogue
{
    QString loginName;
    QStringList shellCommands;  // in order, one per shell prompt
    QString yesAnswer;          // to every question of the script
    QRegularExpression loginPrompt;
    QRegularExpression shellPrompt;
    QString haltText;
};

// Plays the board of the named scenario on a pseudo-terminal of its own and
// the fixture on the other end, until the board has halted. Ends the
// process with a report when the board does not get there.
QVector<tcBoardTurn> recordHealthyRun(const QString& scenarioName, const QString& scenarioDir,
                                      const tcFixtureDialogue& dialogue);

// The script's line that the fixture answers ("RESPOND", "NOTIFY") or that
// ends its listening (the final report), as the simulated board tells them.
bool isQuestion(const QString& line);
bool isFinalReport(const QString& line);

} // namespace fuzz
