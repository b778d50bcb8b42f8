#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <climits>

class QDialog;
class QWidget;
class tcTestFixtureControlWidget;

// Ends a run cleanly when the viewer goes away under it. A run is one
// synchronous call with the event loop turned from inside, so a host that
// closes its window or quits while a run is going would otherwise leave the
// run without an operator: modal boxes return at once once the application
// quits, and a camera wait waits for good.
//
// It reacts to the viewer going and to nothing else: a close of the viewer's
// window (the top-level window the panel sits in, however deep: a dock
// closed, floated or hidden, or the panel hidden, is the operator's layout,
// not the viewer going), and the application quitting, by quit() or by its
// Quit event. While a run is going it holds a window close back, stops the
// run with "The viewer was closed during the test" and, once the run has
// ended and is recorded, closes the window again. A quit cannot be held:
// every event loop has been told to exit, so the run goes on in its own
// slices to its end and the viewer's loop ends after it.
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

    // What ask() returns for a box that nobody answered.
    static constexpr int cNoAnswer = INT_MIN;
    // Shows one of the run's boxes modally and returns its answer (what
    // exec() returns), or cNoAnswer when nobody answered it: the viewer was
    // going before it was shown, its window closed while the box was open,
    // or the application quit under it. A quit ends every nested event loop
    // at once, so the box comes back still shown and no button was pressed;
    // the run is stopped then and there. Without a guard, the box's own
    // answer.
    static int ask(const QObject* panel, QDialog& box);

    // Whether the viewer is going: its window was closed, or the application
    // quits. Asked when a call to the host failed: a quitting host fails
    // what it is asked, and that is no fault of the board. A quit seen here
    // stops the run then and there.
    static bool viewerGoing(const QObject* panel);

    // The plug-in is going while its panel runs: the panel leaves its
    // window, ends the run and deletes itself once the run has ended.
    void releasePanel();

    // How often a going run is checked for a quit called directly while a
    // step turns the event loop in slices (no loop of its own that a quit
    // would end), and for its end once it was stopped.
    static constexpr int cWatchMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel and its ancestors are watched: a change of parent anywhere
    // may give the panel another top-level window.
    void watchAncestors();
    QWidget* viewerWindow() const;
    void watch();
    void stopRun();
    // Closes the boxes the run is asking in, unanswered.
    void closeBoxes();
    void afterRun();
    // A quit() or exit() told every event loop to exit: a fresh one then
    // returns at once.
    static bool applicationQuitting();

    tcTestFixtureControlWidget* panel;
    QTimer watchTimer;
    bool closing = false;
    bool released = false;
    QPointer<QWidget> closeHeld;
    QVector<QPointer<QObject>> ancestors;
    QVector<QPointer<QDialog>> asking;
};
