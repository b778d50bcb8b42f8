#pragma once
#include "tcboardscenario.h"
#include <QObject>
#include <QStringList>
#include <QTimer>

class tcOutputQueue;

// The board's test script (run_usb3_test.sh) as a scenario plays it: prints
// its lines, waits for the fixture's answer after a RESPOND and for the
// acknowledgement after a NOTIFY, follows the yes/no branches, and ends
// after a FINISH line or at the end of the script.
class tcScriptRunner : public QObject
{
    Q_OBJECT
public:
    tcScriptRunner(const tcBoardScenario& scenario, tcOutputQueue* output, QObject* parent = nullptr);

    void start();
    // Stops the script at once (the interrupt character, or power lost).
    void stop();
    bool isRunning() const { return running; }
    // One line the fixture typed while the script runs.
    void answer(const QString& line);

signals:
    void finished();
    void consoleDied();
    void consoleVanished();
    void rebooted();

private:
    enum teWait { eNoWait, eWaitAnswer, eWaitAck };
    struct tcFrame
    {
        const std::vector<tcScriptEntry>* entries;
        size_t next;
    };
    void step();
    bool runEntry(const tcScriptEntry& entry);
    void afterLine(const tcScriptEntry* entry);
    void takeTypeahead();
    void end();

    const tcBoardScenario& scenario;
    tcOutputQueue* output;
    QList<tcFrame> frames;
    QStringList typeahead;
    teWait waiting = eNoWait;
    const tcScriptEntry* question = nullptr;
    bool running = false;
    // Bumped by stop(), so that output actions of a stopped script do nothing.
    int generation = 0;
    QTimer delayTimer;
};
