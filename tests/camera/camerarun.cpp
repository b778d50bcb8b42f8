/*
 * Drives the fixture's control widget through a test run against simulated hardware. The
 * constructor fills the widget's work order, log path, part number, serial number and port fields,
 * adding board.slavePath() as the chosen port, and installs simCamera as the plugin manager's
 * command runner; the destructor removes it again before closing the camera and the widget.
 * useSteps() replaces the test's step list, run() starts the tests, and savedImages() and
 * mismatchPictures() split the PNG files under the log folder by their "-diff.png" ending.
 */
#include "camerarun.h"
#include "tcpluginmanager.h"
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QSpinBox>

const QString CameraRun::cTestName = "USB 3 Interface Board";
const QString CameraRun::cWorkOrder = "100-2-3";

namespace {
const char* const cPartNumber = "80-004410";
const char* const cLogBase = "logs";
const char* const cMismatchSuffix = "-diff.png";
} // namespace

CameraRun::CameraRun() : widget(std::make_unique<tcTestFixtureControlWidget>(nullptr))
{
    widget->findChild<QLineEdit*>("workOrderLineEdit")->setText(cWorkOrder);
    widget->findChild<QLineEdit*>("logPathLineEdit")->setText(env.path(cLogBase));
    widget->findChild<QLineEdit*>("partNumLineEdit")->setText(cPartNumber);
    widget->findChild<QSpinBox*>("serialNumSpinBox")->setValue(cDeviceSerial);
    auto* ports = widget->findChild<QComboBox*>("serialPortComboBox");
    ports->addItem(board.slavePath());
    ports->setCurrentText(board.slavePath());

    QObject::connect(&simCamera, &tcSimCamera::cameraChanged, widget.get(),
                     &tcTestFixtureControlWidget::setCamera);
    tcPluginManager::getInstance()->setCmdRunner(&simCamera);
}

CameraRun::~CameraRun()
{
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
    simCamera.close();
    widget.reset();
}

void CameraRun::useSteps(const QVector<tcTestStep*>& steps)
{
    QVector<tcTestStep*>* list = widget->sequences().value(cTestName);
    // The old step objects are deleted before the new pointers replace them, so no pointer from
    // the earlier list may be used afterwards.
    qDeleteAll(*list);
    *list = steps;
}

void CameraRun::run()
{
    widget->runTests();
}

QString CameraRun::statusText() const
{
    return widget->statusLogText();
}

QString CameraRun::logFolder() const
{
    return widget->logDirectory();
}

QStringList CameraRun::savedImages() const
{
    QStringList frames;
    for (const QString& file : filesUnderLogs("*.png")) {
        if (!file.endsWith(cMismatchSuffix))
            frames << file;
    }
    return frames;
}

QStringList CameraRun::mismatchPictures() const
{
    return filesUnderLogs(QString("*") + cMismatchSuffix);
}

QStringList CameraRun::filesUnderLogs(const QString& pattern) const
{
    QStringList found;
    QDirIterator it(env.path(cLogBase), {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}
