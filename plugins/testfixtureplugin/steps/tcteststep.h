#pragma once
#include "tcimagebuffer.h"
#include <QMetaType>
#include <QObject>
#include <QString>

class tcTestFixtureControlWidget;

// A step's verdict. A value with its lowest bit set counts as a failure.
enum teTestResult { ePass = 0, eFail = 1, eNone = 2, eCancelled = 3 };
Q_DECLARE_METATYPE(teTestResult)

inline bool isFailure(teTestResult aeRes) { return (int(aeRes) & 1) != 0; }

// Base of every check or action of a test run. runTest() is synchronous but
// keeps the GUI alive by running the event loop in short slices while it waits.
class tcTestStep : public QObject
{
    Q_OBJECT
public:
    explicit tcTestStep(tcTestFixtureControlWidget* controller, QObject* parent = nullptr);
    ~tcTestStep() override;

    virtual teTestResult runTest() = 0;

    void setName(const QString& asName) { name = asName; }
    QString stepName() const { return name; }
    void setFatalOnError(bool abFatal) { fatalOnError = abFatal; }
    bool isFatalOnError() const { return fatalOnError; }

    // The longest time one slice of a waiting step keeps the event loop.
    static constexpr int cSliceMs = 10;

    // One slice of the waiting idiom: delivers pending events, or sleeps in
    // the event loop until an event or the end of the slice arrives, so an
    // idle wait costs no CPU. Returns after at most about cSliceMs.
    static void waitSlice();

signals:
    void log(const QString& arName, const QString& arMsg = QString(), teTestResult aeRes = eNone);
    void logResult(teTestResult aeRes);
    void testError(const QString& arError, bool fatal = false);
    void cancelTests();

public slots:
    virtual void NewFrame(tpImageBuffer pImage);

protected:
    // The run's cooperative stop flag, raised by a cancel or a fatal error.
    bool stopRequested() const;

    tcTestFixtureControlWidget* controller;
    QString name;
    bool fatalOnError = false;
};
