// validate_image: tcTestValidateImg::runTest() on a frame that matches the
// reference (2560 x 2160, saved as the capture saves it), against the floor:
// libpng decoding the same file plus a memcmp with the reference pixels.
#include "benchpanel.h"
#include "benchreport.h"
#include "steps/tctestvalidateimg.h"
#include "tcimagebuffer.h"
#include "tcsimcamera.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace {
// An odd count makes the median one of the measured values: the 6th of the 11 once sorted.
constexpr int cRuns = 11;
constexpr int cWatchdogS = 120;
const char* const cReferencePath = ":/ref_imgs/usb3_ref_img.png";
const char* const cWorkOrder = "12-34-567";
constexpr int cDeviceSerial = 57;
// As the capture saves the frame: PNG, quality 0.
const char* const cImageFormat = "PNG";
constexpr int cPngQuality = 0;

using tPixels = std::vector<unsigned char>;

// 8-bit greyscale pixels of a PNG file, row after row; empty on any error.
tPixels decodeWithLibpng(const QString& fileName)
{
    tPixels pixels;
    // encodeName gives the local 8-bit form of the name that fopen expects.
    FILE* file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!file)
        return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error jumps back here with setjmp returning nonzero, which lands in the else branch
    // and clears any half-filled pixels. A failed png or info struct also lands there.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        // Only 8-bit grey is decoded. Any other type or depth leaves pixels empty, so the size
        // check in main fails instead of comparing different layouts.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) == 8) {
            // The size_t cast keeps the product out of int. For 2560 x 2160 it gives 5,529,600
            // bytes.
            pixels.resize(size_t(width) * height);
            // Each row pointer aims into pixels, so png_read_image writes straight into the packed
            // buffer.
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = pixels.data() + size_t(y) * width;
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
    } else {
        pixels.clear();
    }
    // Passing nullptr for a struct that was never made lets this one call clean up after every
    // path.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return pixels;
}

tPixels pixelsOf(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    tPixels pixels(size_t(grey.width()) * grey.height());
    // QImage rows can be padded to 32-bit boundaries, so each row is copied by itself. This gives
    // the same packed layout decodeWithLibpng returns.
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * grey.width(), grey.constScanLine(y), size_t(grey.width()));
    return pixels;
}

template <class Fn> double medianMs(Fn&& body)
{
    QVector<double> times;
    for (int i = 0; i < cRuns; ++i) {
        const auto start = tnBench::tClock::now();
        body();
        times << tnBench::msSince(start);
    }
    return tnBench::median(times);
}

// The panel's own name for the run's frame, in a scratch folder.
QString frameFileName(BenchPanel& bench)
{
    // These fields are set before imageFileName is called, so the name is built with them in
    // place.
    bench.panel()->findChild<QLineEdit*>("workOrderLineEdit")->setText(cWorkOrder);
    bench.panel()->findChild<QLineEdit*>("logPathLineEdit")->setText(bench.scratch("logs"));
    bench.panel()->findChild<QSpinBox*>("serialNumSpinBox")->setValue(cDeviceSerial);
    const QString name = bench.panel()->imageFileName(true);
    // QImage::save does not create missing folders, so the folder is made first.
    QDir().mkpath(QFileInfo(name).path());
    return name;
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchPanel bench;
    const QString fileName = frameFileName(bench);
    const tcImageBuffer frame(tcSimCamera::cSensorWidth, tcSimCamera::cSensorHeight, tcImageBuffer::cMono16,
                              tcSimCamera::sensorRampMono16());
    const QSharedPointer<QImage> image = frame.toQImage(0);
    bool saved = false;
    // The same file is saved cRuns times over. saved keeps only the last result, which is the file
    // left on disk.
    const double saveMs = medianMs([&] { saved = image->save(fileName, cImageFormat, cPngQuality); });
    if (!saved) {
        tnBench::detail("validate_image: could not save the frame as " + fileName);
        return 1;
    }

    tcTestValidateImg step(bench.panel(), cReferencePath, &tcTestFixtureControlWidget::imageFileName);
    // The reference is a Qt resource path, which fopen cannot open, so its pixels come through
    // QImage.
    const tPixels referencePixels = pixelsOf(QImage(cReferencePath));
    bool allPassed = true;
    bool floorMatched = true;
    // This first run is untimed, so costs paid only on a first call stay out of the step's median.
    step.runTest();
    // Turn about, so that both see the same load of a shared machine.
    QVector<double> stepTimes;
    QVector<double> floorTimes;
    for (int i = 0; i < cRuns; ++i) {
        auto start = tnBench::tClock::now();
        // runTest comes before allPassed so that a failure never stops later runs from being
        // called and timed.
        allPassed = step.runTest() == ePass && allPassed;
        stepTimes << tnBench::msSince(start);
        start = tnBench::tClock::now();
        const tPixels pixels = decodeWithLibpng(fileName);
        // The size test comes first, so memcmp only runs over buffers of equal length. An empty
        // decode counts as a mismatch.
        floorMatched = pixels.size() == referencePixels.size()
                       && std::memcmp(pixels.data(), referencePixels.data(), pixels.size()) == 0 && floorMatched;
        floorTimes << tnBench::msSince(start);
    }
    const double stepMs = tnBench::median(stepTimes);
    const double floorMs = tnBench::median(floorTimes);

    // Where the step's time goes: Qt's PNG reader, then QImage equality.
    QImage loaded;
    // The file is loaded with Qt's reader alone, to show how much of the step's time reading
    // takes.
    const double loadMs = medianMs([&] { loaded.load(fileName); });
    const QImage reference(cReferencePath);
    bool equal = false;
    const double compareMs = medianMs([&] { equal = loaded == reference; });

    tnBench::detail(QString("validate_image: step %1 (median of %2), floor %3; QImage load %4 ms (%5), "
                            "QImage == %6 ms; the capture's PNG save at quality 0: %7 ms; %8 bytes on disk")
                        .arg(allPassed ? "passed" : "DID NOT PASS")
                        .arg(cRuns)
                        .arg(floorMatched ? "matched" : "DID NOT MATCH")
                        .arg(tnBench::number(loadMs))
                        .arg(QImage(fileName).format() == QImage::Format_Grayscale8 ? "8-bit grey" : "converted")
                        .arg(tnBench::number(compareMs))
                        .arg(tnBench::number(saveMs))
                        .arg(QFileInfo(fileName).size()));
    tnBench::figure("validate_image", stepMs, "ms", floorMs, "ms");
    // The exit code is zero only if every step run passed, every libpng decode matched and the
    // last QImage comparison was equal.
    return allPassed && floorMatched && equal ? 0 : 1;
}
