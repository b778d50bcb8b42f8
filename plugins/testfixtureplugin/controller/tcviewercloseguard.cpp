#include "tcviewercloseguard.h"
#include "errorcodes.h"
#include "tctestfixturecontrolwidget.h"
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

tcViewerCloseGuard::tcViewerCloseGuard(tcTestFixtureControlWidget* aPanel) : QObject(aPanel), panel(aPanel)
{
    // Application-wide: the panel's window changes when the host docks it,
    // and the Quit event goes to the application.
    QCoreApplication::instance()->installEventFilter(this);
    watchTimer.setInterval(cWatchMs);
    connect(&watchTimer, &QTimer::timeout, this, &tcViewerCloseGuard::watch);
    watchTimer.start();
}

tcViewerCloseGuard* tcViewerCloseGuard::of(const QObject* panel)
{
    return panel ? panel->findChild<tcViewerCloseGuard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool tcViewerCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Close && type != QEvent::Quit) || !panel->isRunning())
        return false;
    if (type == QEvent::Close && closesPanel(watched)) {
        // Held back: the window stays while the run ends and is recorded.
        event->ignore();
        closeHeld = static_cast<QWidget*>(watched);
        stopRun();
        return true;
    }
    if (type == QEvent::Quit && watched == QCoreApplication::instance()) {
        quitHeld = true;
        stopRun();
        return true;
    }
    return false;
}

bool tcViewerCloseGuard::closesPanel(QObject* watched) const
{
    if (!watched->isWidgetType())
        return false;
    // Across window borders too: a floating dock is a window of its own.
    for (const QWidget* w = panel; w; w = w->parentWidget()) {
        if (w == watched)
            return true;
    }
    return false;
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
    QEventLoop probe;
    bool turned = false;
    QTimer::singleShot(0, &probe, [&] {
        turned = true;
        probe.quit();
    });
    // Input stays queued for the run's own loops: a wait that holds it back
    // (the wear lock's) must not get it delivered from inside this probe.
    probe.exec(QEventLoop::ExcludeUserInputEvents);
    return !turned;
}

void tcViewerCloseGuard::stopRun()
{
    if (closing)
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
}

void tcViewerCloseGuard::afterRun()
{
    closing = false;
    if (released) {
        panel->deleteLater();
        return;
    }
    const QPointer<QWidget> window = closeHeld;
    const bool quit = quitHeld;
    closeHeld = nullptr;
    quitHeld = false;
    // The host may delete the panel, and this guard with it, as it closes.
    if (window)
        window->close();
    if (quit)
        QCoreApplication::quit();
}
