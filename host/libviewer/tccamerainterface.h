#pragma once
#include "viewer_global.h"
#include "tcimagebuffer.h"
#include <QObject>

// The host's handle of an open camera device; plug-ins listen to its frames.
class VIEWER_EXPORT tcCameraInterface : public QObject
{
    Q_OBJECT
public:
    explicit tcCameraInterface(const QString& deviceName, QObject* parent = nullptr);
    QString deviceName() const { return mDeviceName; }

signals:
    void NewFrame(QSharedPointer<tcImageBuffer> pImage);

private:
    QString mDeviceName;
};
