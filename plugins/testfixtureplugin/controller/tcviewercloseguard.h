#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class tcTestFixtureControlWidget;

// Ends a run cleanly when the viewer goes away under it. A run is one
// synchronous call with the event loop turned from inside, so a host that
// closes its window or quits while a run is going would otherwise leave the
// run without an operator: modal boxes return at once once the application
// quits, and a camera wait waits for good.
//
// It watches what any Qt host does, not a hook of one host: a close of the
// panel or of a window it sits in, the application's Quit event (the last
// window closed), and a quit() called directly (every nested event loop is
// told to exit, and a new one returns at once). While a run is going it
// holds the close or quit back, stops the run with "The viewer was closed
// during the test" and, once the run has ended and is recorded, closes or
// quits again.
class tcViewerCloseGuard : public QObject
{
    Q_OBJECT
public:
    explicit tcViewerCloseGuard(tcTestFixtureControlWidget* panel);

    // Whether the run going now is being stopped because the viewer closed:
    // its shutdown then waits a few seconds at most and asks no one.
    bool isClosing() const { return closing; }
    // The guard of a panel, null when it has none.
    static tcViewerCloseGuard* of(const QObject* panel);

    // The plug-in is going while its panel runs: the panel leaves its
    // window, ends the run and deletes itself once the run has ended.
    void releasePanel();

    // How often a going run is checked for a quit called directly, and for
    // its end once it was stopped.
    static constexpr int cWatchMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closesPanel(QObject* watched) const;
    void watch();
    void stopRun();
    void afterRun();
    // A quit() or exit() told every event loop to exit: a fresh one then
    // returns at once.
    static bool applicationQuitting();

    tcTestFixtureControlWidget* panel;
    QTimer watchTimer;
    bool closing = false;
    bool quitHeld = false;
    bool released = false;
    QPointer<QWidget> closeHeld;
};
