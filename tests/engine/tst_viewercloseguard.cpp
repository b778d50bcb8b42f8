// The viewer going in the middle of a run, with the panel docked in a main
// window as the viewer shows it. Only the viewer's going ends the run: its
// window closed, the application quitting. The operator's own layout (a dock
// closed, floated or hidden, the panel hidden) leaves the run going. A box
// that the viewer's going closed is no answer: the run ends with ERR0-9
// alone, whatever box was open.
#include "engineharness.h"
#include "controller/tcviewercloseguard.h"
#include "steps/tctestprompt.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QAbstractButton>
#include <QDockWidget>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <tuple>

namespace {
const QString cViewerClosed = "ERR0-9 The viewer was closed during the test";
const QString cFailuresHead = "Failures Detected:\n";
// The summary record's failure column: the codes only.
constexpr int cFailureColumn = 7;
const QString cRecordedCodes = "ERR0-9 ";
// An answer nobody gave, as the status log would show it.
const QString cEmptyAnswer = " []";
const QString cStillThere = "Is the operator still there?";
// A stop that never comes must not hang the suite.
constexpr int cRunLimitMs = 90000;
constexpr int cWindowEventMs = 10000;

enum teLeave {
    eCloseDock,
    eFloatDock,
    eHideDock,
    eHidePanel,
    eCloseFloatingDockAsWindowManager,
    eCloseViewerAsWindowManager,
    eCloseViewer,
    eQuitEvent,
    eQuit,
};

// What leaves the viewer at a box of the production run.
enum teHow { eQuitAtBox, eCloseViewerAtBox };

void pressOk(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        box->button(QMessageBox::Ok)->click();
}

// A window manager's close: a WM_DELETE_WINDOW message on a real display,
// the window system's close on any other.
void closeAsWindowManager(QWidget* window)
{
    if (QGuiApplication::platformName() == "xcb")
        QProcess::execute(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/xclose", {QString::number(window->winId())});
    else
        window->windowHandle()->close();
}

// The viewer: a main window with the panel in a dock, the guard the plug-in
// gives every panel, and the harness around the panel.
struct tsViewer
{
    QMainWindow window;
    QDockWidget* dock = new QDockWidget("Production Test", &window);
    std::unique_ptr<EngineHarness> harness;

    tsViewer()
    {
        harness = std::make_unique<EngineHarness>([this] {
            auto* panel = new tcTestFixtureControlWidget(nullptr);
            new tcViewerCloseGuard(panel);
            dock->setWidget(panel);
            return panel;
        });
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.show();
    }
    ~tsViewer()
    {
        // The harness's folders go first; the panel goes with the window.
        harness.reset();
    }

    EngineHarness& h() { return *harness; }

    // Presses "Run Tests" from inside the application's event loop, as the
    // viewer does, so that a quit ends that loop when the run has ended.
    void runInViewerLoop()
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, h().panel(),
                         [this] { h().panel()->testError("the run did not stop", true); });
        limit.start(cRunLimitMs);
        QTimer::singleShot(0, h().panel(), [this] {
            h().clickRun();
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
    }

    // The run ended with the viewer-closed code alone, in the failure list,
    // the status log and the summary record; no answer nobody gave is logged.
    void verifyEndedByViewerAlone()
    {
        QCOMPARE(h().panel()->failureList().join(" / "), cViewerClosed);
        QVERIFY(!h().panel()->isRunning());
        const QString status = h().statusText();
        QVERIFY2(status.contains("| Test Set Summary: Failed\n"), qPrintable(status));
        QCOMPARE(status.section(cFailuresHead, 1), "    " + cViewerClosed + "\n");
        QVERIFY2(!status.contains(cEmptyAnswer), qPrintable(status));
        QCOMPARE(h().summaryLines().size(), 1);
        QCOMPARE(h().summaryLines().value(0).split(',').value(cFailureColumn), cRecordedCodes);
    }
};
} // namespace

class tst_ViewerCloseGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onlyTheViewerGoingEndsTheRun_data();
    void onlyTheViewerGoingEndsTheRun();
    void leftAtEveryBox_data();
    void leftAtEveryBox();
};

void tst_ViewerCloseGuard::initTestCase()
{
    // The viewer's window does not end the application when it closes: the
    // cases quit it themselves.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_ViewerCloseGuard::onlyTheViewerGoingEndsTheRun_data()
{
    QTest::addColumn<int>("leave");
    QTest::addColumn<bool>("ends");
    QTest::newRow("dock closed") << int(eCloseDock) << false;
    QTest::newRow("dock floated") << int(eFloatDock) << false;
    QTest::newRow("dock hidden") << int(eHideDock) << false;
    QTest::newRow("panel hidden") << int(eHidePanel) << false;
    QTest::newRow("floating dock closed by the window manager") << int(eCloseFloatingDockAsWindowManager) << false;
    QTest::newRow("viewer's window closed by the window manager") << int(eCloseViewerAsWindowManager) << true;
    QTest::newRow("viewer's window closed (File > Exit)") << int(eCloseViewer) << true;
    QTest::newRow("the application's Quit event") << int(eQuitEvent) << true;
    QTest::newRow("quit() called directly") << int(eQuit) << true;
}

void tst_ViewerCloseGuard::onlyTheViewerGoingEndsTheRun()
{
    QFETCH(int, leave);
    QFETCH(bool, ends);
    tsViewer viewer;
    EngineHarness& h = viewer.h();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer.window));
    // A box after the viewer's layout changed: asked and answered as usual.
    h.answers().custom(cStillThere, pressOk);

    bool dockWentAway = true;
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] {
        switch (teLeave(leave)) {
        case eCloseDock:
            viewer.dock->close();
            break;
        case eFloatDock:
            viewer.dock->setFloating(true);
            break;
        case eHideDock:
            viewer.dock->hide();
            break;
        case eHidePanel:
            h.panel()->hide();
            break;
        case eCloseFloatingDockAsWindowManager:
            viewer.dock->setFloating(true);
            dockWentAway = QTest::qWaitForWindowExposed(viewer.dock)
                           && (closeAsWindowManager(viewer.dock),
                               QTest::qWaitFor([&] { return !viewer.dock->isVisible(); }, cWindowEventMs));
            break;
        case eCloseViewerAsWindowManager:
            closeAsWindowManager(&viewer.window);
            break;
        case eCloseViewer:
            viewer.window.close();
            break;
        case eQuitEvent:
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
            break;
        case eQuit:
            QCoreApplication::quit();
            break;
        }
        // The viewer went: the run must end by itself.
        if (!ends)
            waiting->release();
    });
    h.useSteps({waiting, new tcTestPrompt(h.panel(), "Layout", cStillThere), h.scripted(ePass)});
    viewer.runInViewerLoop();

    QCOMPARE(h.answers().unexpected(), QStringList());
    if (!ends) {
        QVERIFY(dockWentAway);
        QVERIFY2(h.panel()->failureList().isEmpty(), qPrintable(h.panel()->failureList().join('\n')));
        QVERIFY(h.panel()->lastRunPassed());
        QCOMPARE(h.answers().seen(), QStringList{"Layout | " + cStillThere});
        QVERIFY(viewer.window.isVisible());
        return;
    }
    viewer.verifyEndedByViewerAlone();
    QVERIFY(h.answers().seen().isEmpty());
    // The window held back while the run ended goes once it is recorded.
    if (leave == eCloseViewer || leave == eCloseViewerAsWindowManager)
        QTRY_VERIFY(!viewer.window.isVisible());
}

void tst_ViewerCloseGuard::leftAtEveryBox_data()
{
    // Where the viewer goes: the box whose text has `at` (answered up to
    // there as a good board's operator does), or, for a step with no box,
    // that step of the sequence (1 to 17) as it starts. `before` answers
    // come first at that box: a Cancel, then "Yes, cancel".
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("how");

    const QStringList none;
    const int quit = eQuitAtBox;
    QTest::newRow("1 power override prompt") << "Ensure the main power switch" << 1 << none << quit;
    QTest::newRow("2 remained off? (ERR230-1)") << "Did the camera remain off?" << 2 << none << quit;
    QTest::newRow("3 turned on? (ERR230-2)") << "Did the camera turn on?" << 3 << none << quit;
    QTest::newRow("4 HDMI colour bars (ERR250-2)") << "color bars" << 4 << none << quit;
    QTest::newRow("5 resistor box prompt") << "Disable the resistor box" << 5 << none << quit;
    QTest::newRow("6 boot wait") << QString() << 6 << none << quit;
    QTest::newRow("7 login") << QString() << 7 << none << quit;
    QTest::newRow("8 prompt wait") << QString() << 8 << none << quit;
    QTest::newRow("9 the script's question") << "Is the LED on?" << 9 << none << quit;
    QTest::newRow("10 open the camera") << "(File->Open Device)" << 10 << none << quit;
    QTest::newRow("11 frame grab") << QString() << 11 << none << quit;
    QTest::newRow("12 frame check") << QString() << 12 << none << quit;
    QTest::newRow("13 close the camera") << "(File->Close Device)" << 13 << none << quit;
    QTest::newRow("14 prompt wait before power-off") << QString() << 14 << none << quit;
    QTest::newRow("15 poweroff") << QString() << 15 << none << quit;
    QTest::newRow("16 halt wait") << QString() << 16 << none << quit;
    QTest::newRow("17 power-off prompt") << "Board halted." << 17 << none << quit;

    const QStringList cancel{"color bars"};
    const QStringList cancelConfirmed{"color bars", "Are you sure"};
    QTest::newRow("cancel confirmation") << "Are you sure" << 4 << cancel << quit;
    QTest::newRow("cancel reason") << "Cancellation Reason" << 4 << cancelConfirmed << quit;

    // The viewer's window closed by the host while a box is up.
    const int close = eCloseViewerAtBox;
    QTest::newRow("window closed: HDMI question") << "color bars" << 4 << none << close;
    QTest::newRow("window closed: the script's question") << "Is the LED on?" << 9 << none << close;
    QTest::newRow("window closed: cancel confirmation") << "Are you sure" << 4 << cancel << close;
    QTest::newRow("window closed: cancel reason") << "Cancellation Reason" << 4 << cancelConfirmed << close;
}

void tst_ViewerCloseGuard::leftAtEveryBox()
{
    QFETCH(QString, at);
    QFETCH(int, step);
    QFETCH(QStringList, before);
    QFETCH(int, how);
    tsViewer viewer;
    EngineHarness& h = viewer.h();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer.window));
    tcSimCamera camera;
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    QObject::connect(&camera, &tcSimCamera::cameraChanged, h.panel(),
                     [&h](tcCameraInterface* interface) { h.panel()->setCamera(interface); });

    h.behaveAsHealthyBoard();

    const auto leaveViewer = [&] {
        if (how == eQuitAtBox)
            QCoreApplication::quit();
        else
            viewer.window.close();
    };
    // The good answers, each with the step whose box it answers.
    const auto yes = [](QWidget* d) { qobject_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click(); };
    const QList<std::tuple<int, QString, DialogAnswerer::tAction>> goodAnswers{
        {1, "Ensure the main power switch", pressOk},
        {2, "Did the camera remain off?", yes},
        {3, "Did the camera turn on?", yes},
        {4, "color bars", yes},
        {5, "Disable the resistor box", pressOk},
        {9, "Is the LED on?", yes},
        {10, "(File->Open Device)", [&camera](QWidget* d) { camera.open(); pressOk(d); }},
        {13, "(File->Close Device)", [&camera](QWidget* d) { camera.close(); pressOk(d); }},
        {17, "Board halted.", pressOk},
    };
    for (const auto& [boxStep, match, action] : goodAnswers) {
        if (boxStep < step)
            h.answers().custom(match, action);
    }
    if (!before.isEmpty())
        h.answers().button(before.value(0), QMessageBox::Cancel);
    if (before.size() > 1)
        h.answers().button(before.value(1), QMessageBox::Yes);
    if (!at.isEmpty())
        h.answers().custom(at, [&](QWidget*) { leaveViewer(); });

    const QVector<tcTestStep*> steps = *h.panel()->sequences().value(EngineHarness::cTestName);
    QCOMPARE(steps.size(), 17);
    bool left = !at.isEmpty();
    if (at.isEmpty()) {
        QObject::connect(steps.at(step - 1), &tcTestStep::log, h.panel(), [&] {
            if (!left)
                leaveViewer();
            left = true;
        });
    }
    viewer.runInViewerLoop();

    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join('\n')));
    QCOMPARE(h.answers().unexpected(), QStringList());
    viewer.verifyEndedByViewerAlone();
    if (how == eCloseViewerAtBox)
        QTRY_VERIFY(!viewer.window.isVisible());
    QVERIFY(left);
    // The run went no further than the step the viewer went in.
    if (step < 6)
        QVERIFY(!h.statusText().contains("| Boot-up and Login\n"));
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

QTEST_MAIN(tst_ViewerCloseGuard)
#include "tst_viewercloseguard.moc"
