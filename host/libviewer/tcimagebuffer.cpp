/*
 * Holds a frame and converts Mono8 or Mono16 data row by row into an 8-bit greyscale QImage. It
 * returns null for a non-positive size, any other format, or a buffer shorter than the size needs.
 */
#include "tcimagebuffer.h"
#include <cstring>

tcImageBuffer::tcImageBuffer(int width, int height, quint32 pixelFormat, QByteArray data)
    : mWidth(width), mHeight(height), mPixelFormat(pixelFormat), mData(std::move(data))
{
}

QSharedPointer<QImage> tcImageBuffer::toQImage(unsigned int) const
{
    if (mWidth <= 0 || mHeight <= 0)
        return {};
    const int bytesPerPixel = mPixelFormat == cMono8 ? 1 : mPixelFormat == cMono16 ? 2 : 0;
    // The 64-bit product keeps a large width times height from overflowing before the length
    // check.
    if (bytesPerPixel == 0 || mData.size() < qint64(mWidth) * mHeight * bytesPerPixel)
        return {};

    auto image = QSharedPointer<QImage>::create(mWidth, mHeight, QImage::Format_Grayscale8);
    const uchar* src = reinterpret_cast<const uchar*>(mData.constData());
    for (int y = 0; y < mHeight; ++y) {
        uchar* dst = image->scanLine(y);
        if (bytesPerPixel == 1) {
            std::memcpy(dst, src + qint64(y) * mWidth, size_t(mWidth));
            continue;
        }
        const uchar* row = src + qint64(y) * mWidth * 2;
        for (int x = 0; x < mWidth; ++x) {
            quint16 v;
            std::memcpy(&v, row + 2 * x, 2);
            // A Mono16 value of 384 becomes (384 + 127) / 256 = 1; 65535 gives 256, which is
            // capped to 255.
            dst[x] = uchar(qMin(255, (int(v) + 127) / 256));
        }
    }
    return image;
}
