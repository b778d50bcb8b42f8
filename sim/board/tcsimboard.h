#pragma once
#include "tcboardscenario.h"
#include "tcboardshell.h"
#include <QByteArray>
#include <QObject>

class tcConsolePty;
class tcOutputQueue;
class tcPacketLink;
class tcScriptRunner;

// The simulated board: power, boot, login, shell, test script and
// shutdown, played on its console as the scenario says. It powers up when
// the fixture opens the console and loses power when it closes it again.
class tcSimBoard : public QObject
{
    Q_OBJECT
public:
    enum teState { eOff, eBooting, eLogin, eShell, eScript, eHalting, eHalted, eDead };

    tcSimBoard(const tcBoardScenario& scenario, tcConsolePty* console, QObject* parent = nullptr);

    teState state() const { return current; }
    void powerUp();
    void powerOff();
    // The power switch flipped off and on again.
    void powerCycle();

signals:
    void stateChanged(tcSimBoard::teState state);
    void consoleVanished();

private:
    void setState(teState next);
    void input(const QByteArray& bytes);
    QByteArray echoOf(char c) const;
    void interrupt();
    void reboot();
    void reset();
    void lineTyped(const QString& line);
    void login(const QString& name);
    void command(const QString& line);
    void queueBootLog();
    void queueLoginPrompt(bool newLine);
    void queueShellPrompt();
    void queueShutdown();
    void queueGarbage(int count);
    bool echoes() const;

    tcBoardScenario scenario;
    tcConsolePty* console;
    tcPacketLink* link;
    tcOutputQueue* output;
    tcScriptRunner* script;
    tcBoardShell shell;
    teState current = eOff;
    QByteArray lineBuffer;
    quint32 noiseSeed = 1;
};
