#pragma once
#include "viewer_global.h"
#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QSharedPointer>

// One camera frame as the camera delivered it.
class VIEWER_EXPORT tcImageBuffer
{
public:
    // GenICam pixel-format codes of the formats the stand-in camera knows.
    static constexpr quint32 cMono8 = 17301505;
    static constexpr quint32 cMono16 = 17825799;

    tcImageBuffer(int width, int height, quint32 pixelFormat, QByteArray data);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    quint32 pixelFormat() const { return mPixelFormat; }
    const QByteArray& data() const { return mData; }

    // Converts the frame for display: 8-bit greyscale. Mono16 values are
    // rounded to 8 bits as (v + 127) / 256, capped at 255. Gives null for
    // an unknown format or a buffer too short for its size.
    QSharedPointer<QImage> toQImage(unsigned int flags = 0) const;

private:
    int mWidth;
    int mHeight;
    quint32 mPixelFormat;
    QByteArray mData;
};

using tpImageBuffer = QSharedPointer<tcImageBuffer>;
Q_DECLARE_METATYPE(tpImageBuffer)
