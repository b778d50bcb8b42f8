#pragma once
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextEdit;

// A step that does what the test tells it: logs under its name, runs an
// action, reports an error (fatal or not) and returns a fixed result.
class tcScriptedStep : public tcTestStep
{
    Q_OBJECT
public:
    tcScriptedStep(tcTestFixtureControlWidget* controller, teTestResult result);

    tcScriptedStep* withError(const QString& text, bool fatal = false);
    tcScriptedStep* withAction(std::function<void()> action);

    teTestResult runTest() override;
    int runs() const { return runCount; }
    int frames() const { return frameCount; }

public slots:
    void NewFrame(tpImageBuffer pImage) override;

private:
    teTestResult result;
    QString error;
    bool fatal = false;
    std::function<void()> action;
    int runCount = 0;
    int frameCount = 0;
};

// Waits the way real steps do, until the run stops or the test releases it;
// on its first slice it runs the test's action (a click on the button, say).
class tcWaitingStep : public tcTestStep
{
    Q_OBJECT
public:
    tcWaitingStep(tcTestFixtureControlWidget* controller, std::function<void()> onWait);

    teTestResult runTest() override;
    void release() { released = true; }

private:
    std::function<void()> onWait;
    bool released = false;
};

// A panel with valid session data, a scratch log folder, a pseudo-terminal
// board on its serial port and a step list chosen by the test.
class EngineHarness
{
public:
    static const QString cTestName;
    static const QString cWorkOrder;
    static constexpr int cDeviceSerial = 57;
    static constexpr int cDaughterSerial = 4321;
    static constexpr int cMainSerial = 1234;

    EngineHarness();
    // On a panel that `makePanel` makes, once the settings file is in place,
    // and that someone else owns (a plug-in, say).
    explicit EngineHarness(const std::function<tcTestFixtureControlWidget*()>& makePanel);
    ~EngineHarness();

    tcTestFixtureControlWidget* panel() const { return widget.data(); }
    DialogAnswerer& answers() { return answerer; }
    PtyBoard& board() { return ptyBoard; }
    QString logBase() const { return base; }
    QString settingsFile() const { return env.settingsFile(); }
    QString logFolder() const;

    // Replaces the panel's step list; the panel owns the steps afterwards.
    void useSteps(const QVector<tcTestStep*>& steps);
    tcScriptedStep* scripted(teTestResult result);
    // Selects `portName` (the board's by default) in the port list.
    void usePort(const QString& portName = QString());
    // The board answers every `trigger` it receives with `reply`.
    void replyOn(const QByteArray& trigger, const QByteArray& reply);
    // A board that behaves: it offers its login until it is logged in, runs
    // the script (one question, answered Yes, then SUCCESS), answers an
    // interrupt with its prompt and halts on "poweroff".
    void behaveAsHealthyBoard();

    // Presses the button; returns when the run is over.
    void clickRun();

    QPushButton* button() const;
    QProgressBar* progress() const;
    QTextEdit* statusPane() const;
    QTextEdit* consolePane() const;
    QLabel* portLabel() const;
    QSpinBox* serialSpin() const;
    QLineEdit* lineEdit(const char* name) const;
    QSpinBox* spin(const char* name) const;

    // The status log as reported (what its file holds); the pane shows it
    // within its refresh interval, and whole once the run has ended.
    QString statusText() const;
    // The colour of the status text at the first occurrence of `text`.
    QColor statusColour(const QString& text) const;
    QStringList filesInLogFolder() const;
    QString readFile(const QString& name) const;
    // The summary file's lines, and its name.
    QStringList summaryLines() const;
    QString summaryFile() const;

private:
    void answerBoard(const QByteArray& bytes);

    TestEnv env;
    DialogAnswerer answerer;
    PtyBoard ptyBoard;
    QString base;
    std::unique_ptr<tcTestFixtureControlWidget> ownPanel;
    QPointer<tcTestFixtureControlWidget> widget;
    QList<QPair<QByteArray, QByteArray>> replies;
    QTimer* loginOffer = nullptr;
    QByteArray heard;
    QVector<int> answered;
};
