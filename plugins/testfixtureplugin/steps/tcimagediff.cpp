/*
 * Compares a reference picture with a captured frame. The constructor first paints the reference
 * in grey onto a black canvas as large as both pictures. compare then walks every canvas pixel,
 * and mark paints each differing pixel red, grows the bounding box and counts the pixel. summary
 * and fileNameFor turn the result into a log line and a file name.
 */
#include "tcimagediff.h"
#include <algorithm>

namespace {
const char* const cDiffSuffix = "-diff.png";
const char* const cSummary = "Frame differs from the reference in %1 pixels, bounding box x %2 to %3, y %4 to %5";
const char* const cSummaryNone = "Frame differs from the reference in 0 pixels";
const QRgb cMarkColour = qRgb(255, 0, 0);
} // namespace

tcImageDiff::tcImageDiff(const QImage& reference, const QImage& captured)
{
    // Takes the larger width and the larger height. For example, 640x480 and 800x400 give a canvas
    // of 800x480.
    const QSize size = reference.size().expandedTo(captured.size());
    marked = QImage(size, QImage::Format_RGB32);
    // Canvas area that the reference does not cover stays black unless marked.
    marked.fill(Qt::black);
    // Converting to grey and back to RGB32 lets each row be copied as 32-bit words straight into
    // marked. The copy only spans the reference's size, which always fits inside the canvas.
    const QImage grey = reference.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(grey.constScanLine(y)), grey.width(),
                    reinterpret_cast<QRgb*>(marked.scanLine(y)));
    compare(reference, captured);
}

void tcImageDiff::compare(const QImage& reference, const QImage& captured)
{
    // Both images are converted to ARGB32 so that their pixels compare as equal 32-bit values,
    // whatever format each came in.
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    const QImage pix = captured.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < marked.height(); ++y) {
        // A row beyond an image's height is null, and its width counts as 0. This makes every x on
        // that row lie outside that image.
        const auto* refRow = y < ref.height() ? reinterpret_cast<const QRgb*>(ref.constScanLine(y)) : nullptr;
        const auto* pixRow = y < pix.height() ? reinterpret_cast<const QRgb*>(pix.constScanLine(y)) : nullptr;
        const int refWidth = refRow ? ref.width() : 0;
        const int pixWidth = pixRow ? pix.width() : 0;
        for (int x = 0; x < marked.width(); ++x) {
            const bool inRef = x < refWidth;
            const bool inPix = x < pixWidth;
            // A pixel that only one image has counts as a difference. For example, with a
            // reference 4 wide and a capture 6 wide, x = 4 and x = 5 are marked on every row.
            if (inRef != inPix || (inRef && refRow[x] != pixRow[x]))
                mark(x, y);
        }
    }
}

void tcImageDiff::mark(int x, int y)
{
    reinterpret_cast<QRgb*>(marked.scanLine(y))[x] = cMarkColour;
    // Uniting with an empty QRect gives the 1x1 rectangle, so the first mark starts the box.
    box |= QRect(x, y, 1, 1);
    ++differing;
}

QString tcImageDiff::summary() const
{
    if (differing == 0)
        return cSummaryNone;
    // QRect's right() and bottom() are inclusive. A box marked only at x = 2 reads "x 2 to 2".
    return QString(cSummary).arg(differing).arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom());
}

QString tcImageDiff::fileNameFor(const QString& frameBaseName)
{
    // For example, "frame01" gives "frame01-diff.png".
    return frameBaseName + cDiffSuffix;
}
