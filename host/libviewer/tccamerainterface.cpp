/*
 * Builds the camera handle and registers the frame pointer type, which queued frame signals need.
 */
#include "tccamerainterface.h"

tcCameraInterface::tcCameraInterface(const QString& deviceName, QObject* parent)
    : QObject(parent), mDeviceName(deviceName)
{
    qRegisterMetaType<tpImageBuffer>("QSharedPointer<tcImageBuffer>");
}
