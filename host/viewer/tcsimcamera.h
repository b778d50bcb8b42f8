#pragma once
#include "tccamerainterface.h"
#include "tccmdrunner.h"
#include "tcimagebuffer.h"
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>

class QProcessEnvironment;

// The viewer's simulated camera device and the runner of its scriptable
// commands. Opened, it offers a tcCameraInterface whose frames show the test
// fixture's diagonal ramp: a 2560 x 2160 sensor whose pixel (x, y) reads
// floor((x + y) * 65536 / 4720) in Mono16, or that value's high byte in Mono8.
//
// Commands: "GENI WRITE AcquisitionMode <n>", "GENI WRITE PixelFormat <code>"
// (17301505 Mono8, 17825799 Mono16), "CAM START" (one frame follows shortly),
// "CAM WAIT <ms>" (waits, running the event loop, until a frame of the current
// acquisition was delivered; fails when none came in time) and "CAM STOP".
// Unknown commands, bad values and any command while no device is open fail.
//
// It can be told to misbehave (tcFaults), so the failure paths of a test
// run can be shown: no frame, one wrong pixel, refused commands, a frame of
// the wrong size. The same faults can come from environment variables:
//   FIXTURE_SIM_CAMERA_NO_FRAME=1
//   FIXTURE_SIM_CAMERA_WRONG_PIXEL=<x>,<y>[,<Mono16 value>]
//   FIXTURE_SIM_CAMERA_REFUSE=<command>[;<command>...]  (a command is refused
//       when its text starts with one of these)
//   FIXTURE_SIM_CAMERA_FRAME_SIZE=<width>x<height>
class tcSimCamera : public QObject, public tcCmdRunner
{
    Q_OBJECT
public:
    static const char* const cDeviceName;
    static constexpr int cSensorWidth = 2560;
    static constexpr int cSensorHeight = 2160;
    // What a wrong pixel reads unless told otherwise: full white.
    static constexpr quint16 cWrongPixelValue = 0xffff;

    struct tcFaults
    {
        bool noFrame = false;
        bool wrongPixel = false;
        QPoint wrongPixelPos;
        quint16 wrongPixelValue = cWrongPixelValue;
        QStringList refusedCommands;
        QSize frameSize; // invalid: the sensor's size; at most 8192 a side
    };

    explicit tcSimCamera(QObject* parent = nullptr);
    ~tcSimCamera() override;

    // Opening an open device, or closing a closed one, changes nothing.
    void open();
    void close();
    bool isOpen() const { return !device.isNull(); }
    tcCameraInterface* cameraInterface() const { return device; }

    bool ProcessCommand(const QString& command, const QStringList& args) override;

    void setFaults(const tcFaults& faults) { mFaults = faults; }
    tcFaults faults() const { return mFaults; }
    // Reads the FIXTURE_SIM_CAMERA_* variables; returns a message for each
    // value it could not use (that fault then stays off).
    QStringList configureFromEnvironment(const QProcessEnvironment& env);

    bool isAcquiring() const { return acquiring; }
    quint32 pixelFormat() const { return mPixelFormat; }
    int acquisitionMode() const { return mAcquisitionMode; }
    // Every command received, in order, as its full text.
    QStringList receivedCommands() const { return commands; }
    void clearReceivedCommands() { commands.clear(); }

    // One frame as the camera would deliver it now.
    tpImageBuffer makeFrame() const;
    // The healthy sensor picture, built once and shared by every frame.
    static QByteArray sensorRampMono16();
    static QByteArray sensorRampMono8();

signals:
    // The device was opened (the interface) or closed (null).
    void cameraChanged(tcCameraInterface* camera);
    void frameDelivered();

private:
    bool runCommand(const QStringList& words);
    bool writeFeature(const QString& feature, const QString& value);
    bool startAcquisition();
    bool waitForFrame(const QString& timeout);
    void stopAcquisition();
    void deliverFrame();
    bool isRefused(const QString& command) const;

    QPointer<tcCameraInterface> device;
    tcFaults mFaults;
    quint32 mPixelFormat = tcImageBuffer::cMono16;
    int mAcquisitionMode = 0;
    bool acquiring = false;
    int framesThisAcquisition = 0;
    QTimer firstFrameTimer;
    QStringList commands;
};
