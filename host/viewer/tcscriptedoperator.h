#pragma once
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;
class tcViewerWindow;

// What the scripted operator does, read from an operator file (format in
// sim/operator/README.md): steps done in order, answers to the dialogs that
// come up, and things done when a text shows up during a run.
struct tcOperatorScript
{
    struct tcStep
    {
        enum teKind { eScan, eWorkOrder, eLogPath, ePort, eRun, eOpenDevice, eCloseDevice, eAwait };
        teKind kind;
        QString text;
        int line = 0;
        QString field;  // eAwait: the panel widget whose text is awaited
    };
    struct tcAnswer
    {
        QString match;          // in the dialog's title or text
        QStringList deviceActions;  // "open-device", "close-device", done first
        QString button;         // ok, yes, no, cancel, escape, type, reason
        QString text;           // typed text, or the reason's list item
        QString customText;     // the reason's own text for "Custom..."
        int line = 0;
    };
    struct tcTrigger
    {
        bool onConsole = false;  // else the status log
        QString match;
        QString action;          // cancel, open-device, close-device, close-window, exit, quit, killed
        bool fired = false;
    };

    QList<tcStep> steps;
    QList<tcAnswer> answers;
    QList<tcTrigger> triggers;
    int timeoutS = 600;

    static bool parse(const QString& text, tcOperatorScript* out, QString* error);
    static bool load(const QString& path, tcOperatorScript* out, QString* error);
};

// A person at the bench, played from a script: scans labels as key events,
// types into the panel's fields, presses "Run Tests" and Cancel, answers
// the modal dialogs and opens and closes the camera through the File menu.
// Exit codes: 0 every run succeeded, 1 a run failed, 2 the script could not
// be carried out (a run did not start, an unexpected dialog, a time-out).
class tcScriptedOperator : public QObject
{
    Q_OBJECT
public:
    enum teExit { eSucceeded = 0, eFailed = 1, eNotCarriedOut = 2 };

    tcScriptedOperator(tcViewerWindow* window, const tcOperatorScript& script, const QString& port,
                       const QString& logs, QObject* parent = nullptr);

    // Starts answering dialogs (the panel may show one as it comes up).
    void start();
    // Starts the script's steps, once the window is up.
    void begin();

signals:
    void finished(int exitCode);

private:
    void poll();
    void nextStep();
    void doStep(const tcOperatorScript::tcStep& step);
    void run();
    // The run's verdict from the panel, given how many runs it had ended
    // before the click.
    void afterRun(int endedBefore);
    // The panel's count of ended runs; negative when it keeps none.
    int runsEnded() const;
    QString runSummary() const;
    void reportFilesWritten() const;
    void checkTriggers();
    void handleDialog(QWidget* dialog);
    bool answer(QWidget* dialog, const tcOperatorScript::tcAnswer& rule);
    void answerSafely(QWidget* dialog);
    void pressRunCancel();
    void scan(const QString& label);
    void typeInto(const QString& objectName, const QString& text);
    void selectPort();
    bool fieldShows(const QString& objectName, const QString& text) const;
    void deviceAction(const QString& action);
    // Closes the window, or quits, as the script's trigger says.
    void leaveViewer(const QString& how);
    void killViewer();
    void problem(const QString& text);
    void giveUp();
    void finish();
    QString statusText() const;
    QString consoleText() const;
    QMap<QString, QDateTime> filesUnderLogs() const;
    template <class T> T* panelChild(const QString& name) const;

    QPointer<tcViewerWindow> window;
    tcOperatorScript script;
    QString port;
    QString logs;
    int nextIndex = 0;
    int awaitingIndex = -1;
    bool inRun = false;
    bool stepQueued = false;
    bool begun = false;
    int runs = 0;
    int failedRuns = 0;
    int problems = 0;
    QPointer<QWidget> lastDialog;
    QMap<QString, QDateTime> filesBefore;
    QTimer pollTimer;
    QTimer watchdog;
};
