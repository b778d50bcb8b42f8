#pragma once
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
    // anywhere in it. An empty pattern matches every input.
    void parseForToken(const QByteArray& arData);

protected:
    QRegularExpression* tokenExpression;
    bool matched = false;
    QStringList received;
};
