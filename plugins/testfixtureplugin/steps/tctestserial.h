#pragma once
#include "console/tcconsolematchwindow.h"
#include "tcteststep.h"
#include <QByteArray>
#include <QChar>
#include <QRegularExpression>
#include <QStringList>

// Base of every step that reads or writes the board's serial console. It
// owns the token expression that console input is matched against while the
// step listens, and writes lines through the controller's serialWriteLine.
class tcTestSerial : public tcTestStep
{
    Q_OBJECT
public:
    tcTestSerial(tcTestFixtureControlWidget* controller, const QString& pattern);
    ~tcTestSerial() override;

    teTestResult runTest() override = 0;

    // The console's interrupt key (ETX). Sent with serialWriteLine, it goes
    // out as 0x03 followed by a line feed.
    static const QChar cInterruptChar;

    QString pattern() const { return tokenExpression->pattern(); }
    bool hasMatched() const { return matched; }
    QStringList receivedInputs() const { return received; }

signals:
    void serialWriteLine(const QString& asCmd);

protected slots:
    // Keeps the input, converted to text, when the token expression matches
    // anywhere in it. An empty pattern matches every input. A step that
    // matches across reads matches the text of every read since it began
    // to listen instead, and keeps that text.
    void parseForToken(const QByteArray& arData);

protected:
    // Whether a board that restarted after it came up ends this step: not
    // for a wait that expects the board to start.
    enum teRestart { eRestartEnds, eRestartExpected };
    // Why the console can serve this step no more, as the error to record:
    // it was lost, or the board restarted. Empty while it can.
    QString consoleFault(teRestart restart = eRestartEnds) const;
    // The step ends on it at once: the run's fatal error, whatever the
    // step's own errors are, and a fail line.
    teTestResult failOnConsole(const QString& fault);

    // Reads of console output are pieces of one stream (chunk mode); lines
    // are whole on their own and are matched alone.
    void setMatchAcrossReads(bool abAcross) { matchAcrossReads = abAcross; }
    // Forgets the text of earlier reads: only what arrives after this counts.
    void forgetEarlierReads() { matchWindow.reset(); }

    QRegularExpression* tokenExpression;
    bool matched = false;
    QStringList received;

private:
    bool matchAcrossReads = false;
    tcConsoleMatchWindow matchWindow;
};
