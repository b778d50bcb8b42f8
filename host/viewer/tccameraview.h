#pragma once
#include "tcimagebuffer.h"
#include <QImage>
#include <QWidget>

// The viewer's view area: the latest frame of the open camera, scaled to
// fit with its proportions kept. The last frame stays shown after the
// camera is closed, until another one arrives.
class tcCameraView : public QWidget
{
    Q_OBJECT
public:
    explicit tcCameraView(QWidget* parent = nullptr);

    // The frame as delivered; converted when it is next painted.
    void showFrame(tpImageBuffer frame);
    // The frame shown (converted), or a null image before the first frame.
    QImage currentFrame() const;
    int framesShown() const { return frameCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void convertPending() const;

    mutable tpImageBuffer pending;
    mutable QImage frame;
    mutable QImage fitted;
    int frameCount = 0;
};
