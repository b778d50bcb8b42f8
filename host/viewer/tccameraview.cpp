#include "tccameraview.h"
#include <QPainter>

namespace {
const char* const cObjectName = "cameraView";
const QColor cBackground(32, 32, 32);
} // namespace

tcCameraView::tcCameraView(QWidget* parent) : QWidget(parent)
{
    setObjectName(cObjectName);
    setAutoFillBackground(false);
}

void tcCameraView::showFrame(tpImageBuffer next)
{
    if (next.isNull())
        return;
    // Frames may come faster than the screen is painted: only the latest
    // one is converted.
    pending = next;
    ++frameCount;
    update();
}

void tcCameraView::convertPending() const
{
    if (pending.isNull())
        return;
    const QSharedPointer<QImage> image = pending->toQImage(0);
    pending.reset();
    if (image && !image->isNull()) {
        frame = *image;
        fitted = QImage();
    }
}

QImage tcCameraView::currentFrame() const
{
    convertPending();
    return frame;
}

void tcCameraView::paintEvent(QPaintEvent*)
{
    convertPending();
    QPainter painter(this);
    painter.fillRect(rect(), cBackground);
    if (frame.isNull())
        return;
    // Scaled once per frame and size, not on every paint.
    const QSize fit = frame.size().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.size() != fit && !fit.isEmpty())
        fitted = frame.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QRect target(QPoint(), fitted.size());
    target.moveCenter(rect().center());
    painter.drawImage(target, fitted);
}
