#pragma once
#include "console/tcserialconsole.h"
#include "measure/tcrunmeasures.h"
#include "records/tcrunrecorder.h"
#include "steps/tcteststep.h"
#include "tcpanewriter.h"
#include "tcverdictmodel.h"
#include "tcworkorderguard.h"
#include "tcwearcounter.h"
#include "tccamerainterface.h"
#include "tcdebugsource.h"
#include "testfixtureconstants.h"
#include "tcrunrecord.h"
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <memory>

class tcBarcodeGrabber;
class tcBoardHistoryLine;
class tcServerStateLine;
class tcOperatorPanel;
class tcTestFixturePlugin;

namespace Ui { class tcTestFixtureControlWidget; }

// The "Production Test" panel and, at the same time, the test-session
// controller: it owns the serial port, the barcode grabber and the test
// sequences, and every step reports to it through its slots.
//
// What needs no widget lives in parts it owns: the console (tcSerialConsole),
// the run's records (tcRunRecorder) and the fixture's wear (tcWearCounter).
// The panel's own code is split by concern: tctestfixturecontrolwidget.cpp
// (construction, catalogue look-ups), seriallink.cpp, runengine.cpp,
// shutdown.cpp, logs.cpp, results.cpp, sequences.cpp, settings.cpp,
// validation.cpp, wear.cpp, debugmode.cpp, barcodeinput.cpp, guards.cpp and
// runsetup.cpp.
class tcTestFixtureControlWidget : public QWidget, public tcDebugSource
{
    Q_OBJECT
    // The verdict of the last run that ended, for whoever drives the panel
    // from outside (the scripted operator): the status log is no verdict.
    Q_PROPERTY(bool lastRunPassed READ lastRunPassed)
    // How many runs have ended since the panel was made: a click on "Run
    // Tests" that leaves it as it was started no run.
    Q_PROPERTY(int runsEnded READ runsEnded)
public:
    explicit tcTestFixtureControlWidget(tcTestFixturePlugin* plugin, QWidget* parent = nullptr);
    ~tcTestFixtureControlWidget() override;

    // ---- run state the steps read ----
    tcCameraInterface* currentCamera() const { return camera; }
    bool isStopping() const { return runState.stopping; }
    bool isRunning() const { return runState.running; }
    bool isCameraBooted() const { return runState.cameraBooted; }
    QStringList failureList() const { return recorder->record().failures; }
    // The record of the current run, or of the last one once it is over.
    const tcRunRecord& lastRunRecord() const { return recorder->record(); }
    bool lastRunPassed() const { return runState.lastRunPassed; }
    int runsEnded() const { return runState.runsEnded; }

    // ---- catalogue look-ups ----
    static bool isKnownDevicePartNumber(const QString& text);
    QString deviceDescription() const;
    QString boardTestName(const QString& text = QString()) const;

    // ---- serial link ----
    // Opens the chosen port for reading and writing; the run engine holds it
    // open for the length of a run.
    bool openSerialPort();
    void closeSerialPort();
    QString serialPortName() const;
    // False again once the board's side of the line went away.
    bool isSerialPortOpen() const;
    // The console's state, for the steps: whether it was lost, whether the
    // board restarted.
    const tcSerialConsole& serialConsole() const { return *console; }
    tcSerialConsole& serialConsole() { return *console; }

    // ---- run engine ----
    void setCamera(tcCameraInterface* pCamera);
    bool confirmCancel();
    void cancelRun();
    void runTests();
    void appendStatus(const QString& text, const QColor& colour);

    // ---- logs and record ----
    QString logDirectory() const;
    void writeLogFiles();
    QString imageFileName(bool abWithExtension) const;
    // Writes the run's pictures off the GUI thread (the frame, a mismatch
    // picture); the capture and the image check share it.
    tcFrameSaver* frameSaver() { return recorder->frameSaver(); }
    // The status pane's text as its log file holds it. The pane shows very
    // long lines broken into paragraphs; this keeps them whole.
    QString statusLogText() const { return statusWriter->text(); }
    void writeSummaryRecord(bool abPassed);

    // ---- test sequences ----
    const QMap<QString, QVector<tcTestStep*>*>& sequences() const { return testSequences; }

    // ---- session data checks ----
    bool validateSessionData();
    bool validatePartNumber(teBoardType aeBoard);
    bool validateWorkOrder();
    static bool isValidSerialNumber(int value);
    static bool isValidPartNumber(const QString& text);
    static bool isValidRevision(const QString& text);
    static bool isValidWorkOrder(const QString& text);
    // The normal form of a well-formed work order (01-02-3 for 1-2-3).
    static QString normalWorkOrder(const QString& text);

    // ---- fixture wear ----
    // Counts the run's insertion in the store. False when the run must not
    // start: a board is at its limit there, or another viewer holds the
    // counts; the operator has been told why.
    bool countInsertions();
    bool checkInsertionLimit(teBoardType aeBoard, bool warnSoon);
    void warnInsertionsSoon(teBoardType aeBoard, bool atOrAbove);
    static QString capitalizeFirst(const QString& text);
    static QString capitalizeWords(const QString& text);
    QMap<QString, int> insertionTable() const { return wear.insertionTable(); }
    QMap<QString, int> daughterCardTable() const { return wear.daughterCardTable(); }

    // ---- settings ----
    void loadSettings();
    // Port and log path. Each count writes the entries it counted instead,
    // so a panel never writes back a table that another viewer on the same
    // store has counted on since.
    void saveSettings();
    // Takes in the wear tables as stored now (another viewer may have
    // counted), to show the boards' counts.
    void reloadWearTables();
    bool validateLogPath();

    // ---- the run's measurements (runsetup.cpp) ----
    // The station's limits and the device of the run, as read at its start;
    // the board script's listener judges MEASURE lines with them.
    tcRunMeasures& runMeasures() { return measures; }
    // A judged measurement into the run's record and journal.
    void recordMeasurement(const tcMeasureRecord& measurement);

    // ---- debug mode ----
    void toggleDebugMode(bool checked);
    void setSessionFieldsEnabled(bool enabled);
    void setDeviceFieldsEnabled(bool enabled);
    void setControlsEnabled(bool enabled);

signals:
    void receivedSerialData(QByteArray data);
    void receivedSerialLine(QByteArray data);
    void cancellingTests();

public slots:
    void log(const QString& arName, const QString& arMsg = QString(), teTestResult aeRes = eNone);
    void logResult(teTestResult aeRes);
    void testError(const QString& arError, bool fatal = false);
    void serialWriteLine(const QString& asCmd);
    void setCameraBooted(bool abBooted);
    void requestCancelTests();
    // Puts a port that the system's list does not show (a pseudo-terminal,
    // a link under /dev/serial/by-id) into the port list and selects it. It
    // stays listed through rescans, under the name the port is stored with.
    void addSerialPort(const QString& arPort);

private slots:
    void scanSerialPorts();
    void updateSerialPort(const QString& arNewPort);
    void serialRead();
    void browseLogPath();
    void runCancelTests();
    void populateBarcode(QVector<teBarcodeField> fmt, QMap<teBarcodeField, QVariant> vals);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void warnIfLastPortMissing();

private:
    void buildTestSequences();
    void buildProductionSequence();
    void showBadBarcode(const QString& arBarcode);
    void showInsertionsFor(teBoardType aeBoard, const QString& text);
    // A run's count, under the wear lock, without the replacement-soon
    // boxes; false (the operator told why) when the run must not start.
    bool takeInsertion(bool& mainBoardCounted);
    void warnCountedSoon(bool mainBoardCounted);

    // ---- run engine internals (runengine.cpp) ----
    bool prepareRun();
    // A start that ends before anything of it is recorded.
    void abandonStart();
    void runStepLoop(bool& failed);
    void showProgress(int value);
    void runShutdownSequence();
    void writeSummary(bool failed);
    void raiseStop();
    // Adds an error to the run's failure list in its visible form.
    void recordFailure(const QString& text);
    void failConnection(bool& failed);
    void appendRunHeader();
    QDateTime distinctStartTime() const;
    // Chooses the run's stamp, its file names free, and writes the run
    // header with it.
    void announceRun();
    // The run's record, files and journal, once its count went ahead.
    void beginRunRecord();
    // Steps go into the run's record as the run goes.
    teTestResult runRecordedStep(tcTestStep* step, const QString& section);
    teTestResult runShutdownStep(tcTestStep* step);

    // ---- logs internals (logs.cpp) ----
    QString stationAddress() const;
    void appendStatus(const QVector<tcPaneWriter::tSegment>& segments);
    void clearPanes();
    // The 80-character rule of the status log's boxes.
    static QString boxRule();
    // A record of the panel as it is now, its files named.
    tcRunRecord panelRecord() const;

    // ---- run setup (runsetup.cpp) ----
    // Reads the run's mode and the station's limits file, as they are now;
    // false, the operator told why, when either cannot be used: the run
    // must not start.
    bool readRunSetup();
    // What the run is tested with, for its record.
    tcRunTrace runTrace() const;

    // ---- results database (results.cpp) ----
    QString resultsDatabaseFile() const;
    tcResultsServer resultsServer() const;
    void storeRunResults();
    void connectRecorder();
    void showResultsNotice(const QString& text);
    // A non-modal box, one of each `name` at a time; `icon` a QMessageBox::Icon.
    void showNotice(const char* name, const QString& title, int icon, const QString& text);

    // The console's reports into the panel's signals, its pane and log.
    void connectConsole();

    // ---- guards (guards.cpp) ----
    // The board's history and the server's state lines under the device.
    void setUpGuards();
    void noteDeviceLabel(int serial, const QString& partNumber, const QString& workOrder);
    // Asked before anything of a run is made: false when the operator stops
    // it (another work order) or the board is at its retest limit.
    bool passStartGuards();
    // The board's failed runs here against TestFixture/maxFailedRuns; at the
    // limit, a supervisor's password lets this run go.
    bool passRetestLimit(int serial, const QString& partNumber);
    bool supervisorAllows();
    // A Yes/No box; returns the answer, or
    // tcViewerCloseGuard::cNoAnswer. `icon` a QMessageBox::Icon.
    int askGuardQuestion(const QString& title, const QString& text, int icon);

    Ui::tcTestFixtureControlWidget* ui;
    QPointer<tcCameraInterface> camera;
    tcSerialConsole* console;
    // The port list: the port stored at the last exit (and whether it is
    // there), and ports given that the system's list does not show.
    struct tsPortChoice
    {
        QString stored;
        bool storedFound = true;
        bool checkQueued = false;
        QStringList added;
    };
    tsPortChoice portChoice;
    // The two panes are appended to through these (see tcPaneWriter); their
    // text() is what the log files hold.
    std::unique_ptr<tcPaneWriter> consoleWriter;
    std::unique_ptr<tcPaneWriter> statusWriter;
    QTextCharFormat consoleFormat;
    QMap<QString, QVector<tcTestStep*>*> testSequences;
    // The run's flags: whether one goes on or stops, the board's state, the
    // last verdict and how many runs have ended.
    struct tsRunState
    {
        bool running = false;
        bool stopping = false;
        bool cameraBooted = false;
        bool lastRunPassed = false;
        int runsEnded = 0;
        QDateTime startTime;
        // A run's files are named to the second of its start.
        QDateTime lastStartTime;
        // The run's mode, as read at its start.
        QString mode;
    };
    tsRunState runState;
    tcBarcodeGrabber* barcodeGrabber;
    tcWearCounter wear;
    // The run's record, log files, results and pictures.
    tcRunRecorder* recorder;
    // The run's station limits, device and measurement count.
    tcRunMeasures measures;
    // Who is signed in; a child, made once the form is up.
    tcOperatorPanel* operatorPanel = nullptr;
    // The verdict banner's state, told about each run and each device scan.
    tcVerdictModel* verdict;
    // The last device label's work order, the board's history, the
    // server's state, and whether this run goes past its retest limit.
    tcWorkOrderGuard workOrderGuard;
    tcBoardHistoryLine* boardHistory = nullptr;
    tcServerStateLine* serverState = nullptr;
    bool retestOverridden = false;
};
