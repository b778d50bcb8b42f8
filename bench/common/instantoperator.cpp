/*
 * Answers message boxes automatically. An application-wide event filter notices each QMessageBox
 * being shown and queues answer() for the next event-loop pass. That pass opens or closes the
 * camera when the box text asks, then clicks the default button, or rejects the box and records
 * it.
 */
#include "instantoperator.h"
#include "tcsimcamera.h"
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

namespace {
const char* const cOpenDeviceHint = "(File->Open Device)";
const char* const cCloseDeviceHint = "(File->Close Device)";
} // namespace

InstantOperator::InstantOperator(tcSimCamera* simCamera, QObject* parent) : QObject(parent), camera(simCamera)
{
    qApp->installEventFilter(this);
}

InstantOperator::~InstantOperator()
{
    qApp->removeEventFilter(this);
}

bool InstantOperator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QPointer<QMessageBox> guarded(box);
            // Deferred so the click comes after the show has finished. The QPointer skips a box
            // deleted in the meantime.
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded)
                    answer(guarded);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void InstantOperator::answer(QWidget* dialog)
{
    auto* box = static_cast<QMessageBox*>(dialog);
    const QString text = box->text();
    if (camera && text.contains(cOpenDeviceHint))
        camera->open();
    if (camera && text.contains(cCloseDeviceHint))
        camera->close();
    QAbstractButton* button = box->defaultButton();
    if (!button) {
        unexpected << box->windowTitle() + " | " + text;
        box->reject();
        return;
    }
    ++answers;
    button->click();
}
