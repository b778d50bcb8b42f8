#pragma once
// Reading the verdict banner off a picture of it: the colour of its band and
// the height of its word's ink, for the suites that grab it (offscreen and on
// a real display).
#include "controller/tcverdictbanner.h"
#include <QFontMetrics>
#include <QImage>
#include <cstdlib>

namespace bannerimage {

// A point of the band that no text or shape covers: by the right edge,
// halfway down.
inline QPoint bandPoint(const QSize& banner)
{
    return QPoint(banner.width() - 6, banner.height() / 2);
}

inline int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Where the word of the headline is drawn, in the banner's coordinates.
inline QRect wordArea(const tcVerdictBanner& banner, const QString& word)
{
    const QRect headline = banner.partsLayout().headline;
    return QRect(headline.left(), headline.top(), QFontMetrics(banner.headlineFont()).horizontalAdvance(word),
                 headline.height());
}

// The height in pixels of the ink in `area` of `image`: from the first to the
// last row holding a pixel nearer the ink's colour than the band's. The
// words are capitals, so this is their cap height as the screen shows it.
inline int inkHeight(const QImage& image, const QRect& area, const QColor& ink, const QColor& band)
{
    int top = -1;
    int bottom = -1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (distance(pixel, ink) < distance(pixel, band)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace bannerimage
