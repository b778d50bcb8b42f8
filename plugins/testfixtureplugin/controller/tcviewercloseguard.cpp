#include "tcviewercloseguard.h"
#include "errorcodes.h"
#include "tctestfixturecontrolwidget.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

tcViewerCloseGuard::tcViewerCloseGuard(tcTestFixtureControlWidget* aPanel) : QObject(aPanel), panel(aPanel)
{
    watchAncestors();
    watchTimer.setInterval(cWatchMs);
    connect(&watchTimer, &QTimer::timeout, this, &tcViewerCloseGuard::watch);
    watchTimer.start();
}

tcViewerCloseGuard* tcViewerCloseGuard::of(const QObject* panel)
{
    return panel ? panel->findChild<tcViewerCloseGuard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void tcViewerCloseGuard::watchAncestors()
{
    for (const QPointer<QObject>& object : qAsConst(ancestors)) {
        if (object)
            object->removeEventFilter(this);
    }
    ancestors.clear();
    for (QWidget* w = panel; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        ancestors.append(w);
    }
}

QWidget* tcViewerCloseGuard::viewerWindow() const
{
    // The outermost window: a floating dock is a window of its own but keeps
    // the viewer's window as its parent. A panel shown on its own has no
    // viewer window; closing it only hides it.
    QWidget* top = panel;
    while (top->parentWidget())
        top = top->parentWidget();
    return top == panel ? nullptr : top;
}

bool tcViewerCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // Not from inside the watched object's own filter pass.
        QMetaObject::invokeMethod(this, &tcViewerCloseGuard::watchAncestors, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::Close || !panel->isRunning() || watched != viewerWindow())
        return false;
    // Held back: the window stays while the run ends and is recorded.
    event->ignore();
    closeHeld = static_cast<QWidget*>(watched);
    stopRun();
    closeBoxes();
    return true;
}

int tcViewerCloseGuard::ask(const QObject* panel, QDialog& box)
{
    const QPointer<tcViewerCloseGuard> guard = of(panel);
    if (!guard)
        return box.exec();
    if (guard->closing)
        return cNoAnswer;
    // The box's own loop would drop a Quit event still queued.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    guard->asking.append(&box);
    const int answer = box.exec();
    if (!guard)
        return answer;
    guard->asking.removeAll(&box);
    if (guard->closing)
        return cNoAnswer;
    // Every answer hides the box before its loop ends; a box that comes back
    // still shown had its loop ended from outside, as a quit does.
    if (box.isVisible() && applicationQuitting()) {
        guard->stopRun();
        return cNoAnswer;
    }
    return answer;
}

bool tcViewerCloseGuard::viewerGoing(const QObject* panel)
{
    tcViewerCloseGuard* guard = of(panel);
    if (!guard)
        return false;
    if (!guard->closing && applicationQuitting())
        guard->stopRun();
    return guard->closing;
}

void tcViewerCloseGuard::closeBoxes()
{
    // The newest first: a confirmation over the box that asked for it.
    const QVector<QPointer<QDialog>> boxes = asking;
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
        if (*it)
            (*it)->reject();
    }
}

void tcViewerCloseGuard::watch()
{
    if (!panel->isRunning()) {
        if (closing)
            afterRun();
        return;
    }
    if (!closing && applicationQuitting())
        stopRun();
}

bool tcViewerCloseGuard::applicationQuitting()
{
    // A loop entered with a Quit event still queued drops it: delivered
    // first, it quits the application as it was meant to.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QEventLoop probe;
    bool turned = false;
    QTimer::singleShot(0, &probe, [&] {
        turned = true;
        probe.quit();
    });
    // Input stays queued for the run's own loops: a wait that holds it back
    // (the wear lock's) must not get it delivered from inside this probe.
    probe.exec(QEventLoop::ExcludeUserInputEvents);
    // What the probe held back (a window manager's close is input too) waits
    // for the next pass of the loop around it, which nothing else may wake.
    if (turned)
        QAbstractEventDispatcher::instance()->wakeUp();
    return !turned;
}

void tcViewerCloseGuard::stopRun()
{
    if (closing || !panel->isRunning())
        return;
    closing = true;
    // The panel's own path for a fatal error: recorded once, the stop
    // raised. No reason is asked: there is no one left to answer.
    panel->testError(errorText(eViewerClosed), true);
}

void tcViewerCloseGuard::releasePanel()
{
    released = true;
    // The host's window may go next; the panel must outlive its run.
    panel->hide();
    panel->setParent(nullptr);
    stopRun();
    closeBoxes();
}

void tcViewerCloseGuard::afterRun()
{
    closing = false;
    if (released) {
        panel->deleteLater();
        return;
    }
    const QPointer<QWidget> window = closeHeld;
    closeHeld = nullptr;
    // The host may delete the panel, and this guard with it, as it closes.
    if (window)
        window->close();
}
