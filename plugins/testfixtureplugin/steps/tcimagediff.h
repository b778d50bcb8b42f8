#pragma once
#include <QImage>
#include <QRect>
#include <QString>

// Where a captured frame differs from the reference picture: how many
// pixels, their bounding box, and a picture for the operator that shows the
// reference in grey with every differing pixel in red.
//
// Pixels are compared as 32-bit ARGB values, as QImage::pixel() gives them.
// Where the two sizes differ, the picture covers both, and every pixel that
// only one of them has counts as differing.
class tcImageDiff
{
public:
    tcImageDiff(const QImage& reference, const QImage& captured);

    int count() const { return differing; }
    // Empty when nothing differs.
    QRect bounds() const { return box; }
    QImage picture() const { return marked; }
    // One line for the debug stream.
    QString summary() const;

    // The mismatch picture's file name beside the frame's (given without
    // its extension).
    static QString fileNameFor(const QString& frameBaseName);

private:
    void compare(const QImage& reference, const QImage& captured);
    void mark(int x, int y);

    QImage marked;
    QRect box;
    int differing = 0;
};
