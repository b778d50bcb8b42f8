/*
 * Simulates a camera device that runs the host's text commands: each command is logged, checked
 * against the refused prefixes, split into words and dispatched to a feature write or to starting,
 * waiting on or stopping acquisition. CAM START arms a single-shot timer whose timeout emits one
 * frame through the open interface. CAM WAIT runs a local event loop until that frame arrives, its
 * limit passes or the device changes. Frames come from a diagonal ramp, cached once at the
 * sensor's size, with the configured faults applied on top.
 */
#include "tcsimcamera.h"
#include "tccamerainterface.h"
#include "tcpluginmanager.h"
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QVector>
#include <climits>
#include <cstring>

const char* const tcSimCamera::cDeviceName = "USB 3 Interface Board Test Fixture";

namespace {
// The ramp rises over the sensor's diagonal: x + y spans width + height.
constexpr int cRampSpan = tcSimCamera::cSensorWidth + tcSimCamera::cSensorHeight;
// With the sensor's size the largest x + y is 2559 + 2159 = 4718, and 4718 * 65536 / 4720 = 65508,
// so every sensor value fits a quint16.
constexpr int cRampTop = 65536;
// A frame follows CAM START after this delay, like a real exposure.
constexpr int cFirstFrameDelayMs = 20;
// A frame of the wrong size stays within what a camera could send.
constexpr int cMaxFrameSide = 8192;

const char* const cGeni = "GENI";
const char* const cWrite = "WRITE";
const char* const cCam = "CAM";
const char* const cStart = "START";
const char* const cWait = "WAIT";
const char* const cStop = "STOP";
const char* const cAcquisitionMode = "AcquisitionMode";
const char* const cPixelFormat = "PixelFormat";

const char* const cEnvNoFrame = "FIXTURE_SIM_CAMERA_NO_FRAME";
const char* const cEnvWrongPixel = "FIXTURE_SIM_CAMERA_WRONG_PIXEL";
const char* const cEnvRefuse = "FIXTURE_SIM_CAMERA_REFUSE";
const char* const cEnvFrameSize = "FIXTURE_SIM_CAMERA_FRAME_SIZE";

quint16 rampValue(int x, int y)
{
    // For pixel (100, 50) this gives 150 * 65536 / 4720 = 2082 after truncation.
    return quint16(qint64(x + y) * cRampTop / cRampSpan);
}

// Row y of the ramp is the run of diagonal values starting at y, so a whole
// frame is built from one table by copying rows.
QByteArray buildRampMono16(int width, int height)
{
    // Row y needs entries y to y + width - 1, so the last row reaches index width + height - 2;
    // qMax keeps an empty size from giving a negative length.
    QVector<quint16> diagonal(qMax(0, width + height - 1));
    for (int s = 0; s < diagonal.size(); ++s)
        diagonal[s] = rampValue(s, 0);
    QByteArray data(int(qint64(width) * height * 2), Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(data.data() + qint64(y) * width * 2, diagonal.constData() + y, size_t(width) * 2);
    return data;
}

// Keeps each sample's high byte, read in host byte order through memcpy: 65508 becomes 255 and
// 2082 becomes 8, and an odd trailing byte is dropped.
QByteArray toMono8(const QByteArray& mono16)
{
    QByteArray data(mono16.size() / 2, Qt::Uninitialized);
    const auto* src = reinterpret_cast<const uchar*>(mono16.constData());
    for (int i = 0; i < data.size(); ++i) {
        quint16 v;
        std::memcpy(&v, src + 2 * i, 2);
        data[i] = char(v >> 8);
    }
    return data;
}

bool parseUInt(const QString& text, quint32& value)
{
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}
} // namespace

tcSimCamera::tcSimCamera(QObject* parent) : QObject(parent)
{
    firstFrameTimer.setSingleShot(true);
    connect(&firstFrameTimer, &QTimer::timeout, this, &tcSimCamera::deliverFrame);
}

tcSimCamera::~tcSimCamera()
{
    // Never leave the host with a runner that is gone.
    if (tcPluginManager::getInstance()->getCmdRunner() == this)
        tcPluginManager::getInstance()->setCmdRunner(nullptr);
    // Once close has deleted the interface the QPointer reads null, so this delete does nothing.
    delete device.data();
}

void tcSimCamera::open()
{
    if (device)
        return;
    device = new tcCameraInterface(cDeviceName, this);
    emit cameraChanged(device);
}

void tcSimCamera::close()
{
    if (!device)
        return;
    // Stopping first cancels a pending frame; a CAM WAIT in progress ends on the signal below and,
    // finding the QPointer null after the delete, fails.
    stopAcquisition();
    // Withdraw the camera from its users before it goes away.
    emit cameraChanged(nullptr);
    delete device.data();
}

// Joining then simplifying turns ("CAM", {" WAIT", "500"}) into "CAM WAIT 500"; that text is
// logged even when the command is refused or no device is open.
bool tcSimCamera::ProcessCommand(const QString& command, const QStringList& args)
{
    const QString text = (QStringList(command) + args).join(' ').simplified();
    commands << text;
    if (!device || isRefused(text))
        return false;
    return runCommand(text.split(' ', Qt::SkipEmptyParts));
}

bool tcSimCamera::isRefused(const QString& command) const
{
    for (const QString& refused : mFaults.refusedCommands) {
        // Empty entries are skipped because every text starts with one; matching is by prefix, so
        // "CAM" refuses all three CAM commands.
        if (!refused.isEmpty() && command.startsWith(refused.simplified()))
            return true;
    }
    return false;
}

// Each form needs its exact word count and case-sensitive words, so "CAM START now" fails.
bool tcSimCamera::runCommand(const QStringList& words)
{
    if (words.size() == 4 && words[0] == cGeni && words[1] == cWrite)
        return writeFeature(words[2], words[3]);
    if (words.size() == 2 && words[0] == cCam && words[1] == cStart)
        return startAcquisition();
    if (words.size() == 3 && words[0] == cCam && words[1] == cWait)
        return waitForFrame(words[2]);
    if (words.size() == 2 && words[0] == cCam && words[1] == cStop) {
        stopAcquisition();
        return true;
    }
    return false;
}

bool tcSimCamera::writeFeature(const QString& feature, const QString& value)
{
    quint32 number = 0;
    // Even AcquisitionMode needs an unsigned decimal, then takes any number; PixelFormat takes
    // only the Mono8 and Mono16 codes.
    if (!parseUInt(value, number))
        return false;
    if (feature == cAcquisitionMode) {
        mAcquisitionMode = int(number);
        return true;
    }
    if (feature == cPixelFormat && (number == tcImageBuffer::cMono8 || number == tcImageBuffer::cMono16)) {
        mPixelFormat = number;
        return true;
    }
    return false;
}

bool tcSimCamera::startAcquisition()
{
    acquiring = true;
    framesThisAcquisition = 0;
    // A second CAM START while a frame is pending restarts the timer and resets the count, so CAM
    // WAIT waits for this acquisition's frame.
    firstFrameTimer.start(cFirstFrameDelayMs);
    return true;
}

bool tcSimCamera::waitForFrame(const QString& timeout)
{
    quint32 ms = 0;
    if (!parseUInt(timeout, ms) || !acquiring)
        return false;
    if (framesThisAcquisition == 0) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &tcSimCamera::frameDelivered, &loop, &QEventLoop::quit);
        connect(this, &tcSimCamera::cameraChanged, &loop, &QEventLoop::quit);
        limit.start(int(qMin<quint32>(ms, INT_MAX)));
        // The nested loop also runs the first-frame timer, so the frame can arrive during the
        // wait.
        loop.exec();
    }
    // The device is checked again because closing it also ends the loop.
    return device && framesThisAcquisition > 0;
}

void tcSimCamera::stopAcquisition()
{
    acquiring = false;
    firstFrameTimer.stop();
}

void tcSimCamera::deliverFrame()
{
    // With the no-frame fault the count stays 0, so CAM WAIT runs to its limit and fails.
    if (!device || !acquiring || mFaults.noFrame)
        return;
    ++framesThisAcquisition;
    emit device->NewFrame(makeFrame());
    emit frameDelivered();
}

tpImageBuffer tcSimCamera::makeFrame() const
{
    const QSize size = mFaults.frameSize.isValid() ? mFaults.frameSize.boundedTo(QSize(cMaxFrameSide, cMaxFrameSide))
                                                   : QSize(cSensorWidth, cSensorHeight);
    const bool sensorSize = size == QSize(cSensorWidth, cSensorHeight);
    // The cached ramp is shared; writing the wrong pixel through data() detaches this copy and
    // leaves the cache intact.
    QByteArray mono16 = sensorSize ? sensorRampMono16() : buildRampMono16(size.width(), size.height());
    const QPoint pos = mFaults.wrongPixelPos;
    // A position outside the frame is ignored; at (10, 2) in a 2560-wide frame the sample sits at
    // byte (2 * 2560 + 10) * 2 = 10260.
    if (mFaults.wrongPixel && pos.x() >= 0 && pos.y() >= 0 && pos.x() < size.width() && pos.y() < size.height()) {
        const quint16 v = mFaults.wrongPixelValue;
        std::memcpy(mono16.data() + (qint64(pos.y()) * size.width() + pos.x()) * 2, &v, 2);
    }
    if (mPixelFormat == tcImageBuffer::cMono8) {
        // The cached Mono8 ramp serves only unaltered sensor frames; otherwise the altered data is
        // converted, so a 0xffff pixel shows as 0xff.
        const QByteArray mono8 = sensorSize && !mFaults.wrongPixel ? sensorRampMono8() : toMono8(mono16);
        return tpImageBuffer::create(size.width(), size.height(), tcImageBuffer::cMono8, mono8);
    }
    return tpImageBuffer::create(size.width(), size.height(), tcImageBuffer::cMono16, mono16);
}

QByteArray tcSimCamera::sensorRampMono16()
{
    // Built on the first call, once even across threads; callers get implicitly shared copies.
    static const QByteArray ramp = buildRampMono16(cSensorWidth, cSensorHeight);
    return ramp;
}

QByteArray tcSimCamera::sensorRampMono8()
{
    static const QByteArray ramp = toMono8(sensorRampMono16());
    return ramp;
}

QStringList tcSimCamera::configureFromEnvironment(const QProcessEnvironment& env)
{
    QStringList problems;
    // Starts from defaults, so an unset or unusable variable leaves its fault off even if
    // setFaults had turned it on.
    tcFaults faults;
    const QString noFrame = env.value(cEnvNoFrame).trimmed();
    faults.noFrame = !noFrame.isEmpty() && noFrame != "0";

    const QString pixel = env.value(cEnvWrongPixel).trimmed();
    if (!pixel.isEmpty()) {
        // "10,20" takes the full-white default, "10,20,300" reads 300, and "10,20,70000" is
        // reported as out of range.
        static const QRegularExpression pixelPattern("^(\\d+),(\\d+)(?:,(\\d+))?$");
        const QRegularExpressionMatch m = pixelPattern.match(pixel);
        const uint value = m.hasMatch() && !m.captured(3).isEmpty() ? m.captured(3).toUInt() : cWrongPixelValue;
        if (!m.hasMatch() || value > 0xffff) {
            problems << QString(cEnvWrongPixel) + ": expected <x>,<y>[,<value 0-65535>], got \"" + pixel + "\"";
        } else {
            faults.wrongPixel = true;
            faults.wrongPixelPos = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
            faults.wrongPixelValue = quint16(value);
        }
    }

    for (const QString& refused : env.value(cEnvRefuse).split(';', Qt::SkipEmptyParts)) {
        if (!refused.trimmed().isEmpty())
            faults.refusedCommands << refused.simplified();
    }

    const QString size = env.value(cEnvFrameSize).trimmed();
    if (!size.isEmpty()) {
        // Five digits at most keeps toInt from overflowing; "640x480" is taken, while "0x480" and
        // "9000x10" are reported.
        static const QRegularExpression sizePattern("^(\\d{1,5})x(\\d{1,5})$");
        const QRegularExpressionMatch m = sizePattern.match(size);
        const QSize frameSize = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        if (frameSize.isEmpty() || frameSize.width() > cMaxFrameSide || frameSize.height() > cMaxFrameSide)
            problems << QString(cEnvFrameSize) + ": expected <width>x<height>, each 1 to "
                            + QString::number(cMaxFrameSide) + ", got \"" + size + "\"";
        else
            faults.frameSize = frameSize;
    }
    mFaults = faults;
    return problems;
}
