#pragma once
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "tcsimcamera.h"
#include <QVector>
#include <memory>

// A panel ready to run: valid session data, a scratch log folder, a
// pseudo-terminal board on its serial port, the viewer's simulated camera
// handing its interface to the panel as the host does, and the camera's
// command runner registered with the host. The test chooses the step list.
class CameraRun
{
public:
    static const QString cTestName;
    static const QString cWorkOrder;
    static constexpr int cDeviceSerial = 57;

    CameraRun();
    ~CameraRun();

    tcTestFixtureControlWidget* panel() const { return widget.get(); }
    tcSimCamera& camera() { return simCamera; }
    DialogAnswerer& answers() { return answerer; }

    // Replaces the panel's step list; the panel owns the steps afterwards.
    // Set it before the camera opens: frames reach the steps listed then.
    void useSteps(const QVector<tcTestStep*>& steps);
    // One whole run; returns when it is over.
    void run();

    QString statusText() const;
    QString logFolder() const;
    // The saved frames (PNG files) under the log base, recursively.
    QStringList savedImages() const;
    // The mismatch pictures under the log base, recursively.
    QStringList mismatchPictures() const;

private:
    QStringList filesUnderLogs(const QString& pattern) const;

    TestEnv env;
    DialogAnswerer answerer;
    PtyBoard board;
    tcSimCamera simCamera;
    std::unique_ptr<tcTestFixtureControlWidget> widget;
};
