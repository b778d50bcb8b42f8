// Writes the USB 3 reference frame: a diagonal ramp over x + y, the 16-bit
// sensor value floor((x + y) * 65536 / 4720) rounded to 8 bits as
// (v + 127) / 256 and capped at 255. 8-bit greyscale PNG, 2560 x 2160.
#include <QImage>
#include <QImageWriter>
#include <cstdio>

namespace {
constexpr int cWidth = 2560;
constexpr int cHeight = 2160;
// The PNG is stored without its own compression; the resource compiler
// compresses it with zlib, which suits the ramp far better.
constexpr int cNoPngCompression = 100;

uchar level(int x, int y)
{
    const qint64 v = qint64(x + y) * 65536 / (cWidth + cHeight);
    return uchar(qMin<qint64>(255, (v + 127) / 256));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makerefimage <output.png>\n");
        return 2;
    }
    QImage image(cWidth, cHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < cHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < cWidth; ++x)
            row[x] = level(x, y);
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "png");
    writer.setQuality(cNoPngCompression);
    if (!writer.write(image)) {
        std::fprintf(stderr, "makerefimage: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
