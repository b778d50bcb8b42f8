#pragma once
#include "engineharness.h"
#include "tcsimcamera.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// The board side of the console for the fault runs: a small board that boots
// (offering its login), logs root in, runs the test script (one notice-free
// question, then FINISH) and halts on "poweroff", with faults on request.
class FaultBoard : public QObject
{
    Q_OBJECT
public:
    struct tcFaults
    {
        bool silent = false;        // never says a word
        bool crlf = false;          // ends its lines with CR LF
        QByteArray noise;           // sent in bursts between its own writes
        QByteArray beforeScript;    // sent as the script starts, before its lines
        bool closeOnScript = false; // the console goes away as the script starts
        bool restartOnScript = false; // the board restarts as the script starts
    };

    FaultBoard(PtyBoard& pty, const tcFaults& faults);

    // Powers up: the login is offered until someone logs in.
    void powerUp();
    bool halted() const { return state == eHalted; }

private:
    enum teState { eBooting, eShell, eScript, eHalted };
    void heard(const QByteArray& bytes);
    void onLine(const QByteArray& line);
    void say(const QByteArray& text);

    PtyBoard& pty;
    tcFaults faults;
    teState state = eBooting;
    QByteArray pending;
    QTimer loginOffer;
    QTimer noiseTimer;
};

// Answers the real dialogs of a run by rules, as an operator at the bench
// does: the first rule whose text is in the dialog's title or text wins. The
// answers go through the harness's DialogAnswerer the moment a dialog shows;
// a dialog that no rule knows is recorded there as unexpected.
class FaultOperator : public QObject
{
    Q_OBJECT
public:
    using tAction = DialogAnswerer::tAction;
    explicit FaultOperator(DialogAnswerer& answerer);
    ~FaultOperator() override;

    // Rules added first win.
    FaultOperator& on(const QString& match, tAction action);
    FaultOperator& press(const QString& match, QMessageBox::StandardButton button);

    static tAction pressing(QMessageBox::StandardButton button);
    static tAction givingReason(const QString& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct tcRule
    {
        QString match;
        tAction action;
    };
    DialogAnswerer& answerer;
    QList<tcRule> rules;
};

// One production run of the real 17-step sequence on the real panel, with the
// viewer's simulated camera, a FaultBoard and a rule-following operator; and
// the checks every faulty run must pass.
class FaultBench
{
public:
    static const QString cReason;
    static const QString cReasonCode;

    explicit FaultBench(const FaultBoard::tcFaults& boardFaults = FaultBoard::tcFaults());
    ~FaultBench();

    EngineHarness& harness() { return h; }
    tcTestFixtureControlWidget* panel() const { return h.panel(); }
    tcSimCamera& camera() { return simCamera; }
    FaultOperator& operatorRules() { return bench; }
    // The good answers of a careful operator; call after special rules.
    void addGoodAnswers();
    // The step of the production sequence at `index` (0-based).
    tcTestStep* step(int index) const;
    // Runs `action` once, when the step at `index` starts (its first log).
    void atStep(int index, std::function<void()> action);

    // Presses "Run Tests" (the board powers up); returns when the run is over.
    void run();

    // The panel is Idle and unlocked again.
    bool isIdleAndUnlocked(QString* why) const;
    QString summaryWord() const;
    // The run's two log files hold the panes' text; the CSV has one record.
    bool recordsComplete(QString* why) const;
    QStringList record() const;

    // One row of the printed fault matrix.
    void report(const QString& fault, const QString& records) const;
    QString recordsSummary() const;

private:
    EngineHarness h;
    FaultBoard board;
    tcSimCamera simCamera;
    FaultOperator bench;
};
