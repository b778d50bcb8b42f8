// The verdict banner as the X server shows it: the panel in a window of its
// own on a real display (Xvfb, through qtestonx.sh), whole production runs
// against a pseudo-terminal board and the viewer's simulated camera, and a
// picture of the window grabbed from the server at ready, running, pass,
// fail and cancelled. Each picture's banner must show its state's colour,
// its word with capitals at least 48 pixels high, and the model's word; the
// running, pass and fail colours must differ, and the cancelled one from all
// three.
//
// With FIXTURE_SHOTS_DIR set, the pictures are kept there (tools/operator-shots.sh).
#include "engine/bannerimage.h"
#include "engine/engineharness.h"
#include "engine/healthyrunanswers.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using teState = tcVerdictModel::teState;
const QSize cWindowSize(1100, 750);
constexpr int cPaintWaitMs = 10000;
// The step whose start the running picture shows: the boot wait, when no
// box covers the panel.
constexpr int cRunningShotStep = 6;
const QString cDeviceLabel = "80-004410,57,12-34-56";

tcVerdictModel* modelOf(const EngineHarness& h)
{
    return h.panel()->findChild<tcVerdictModel*>();
}

tcVerdictBanner* bannerOf(const EngineHarness& h)
{
    return h.panel()->findChild<tcVerdictBanner*>();
}

// The panel's window as the X server has it now.
QImage grabPanel(const EngineHarness& h)
{
    return QGuiApplication::primaryScreen()->grabWindow(h.panel()->winId()).toImage();
}

// Whether the grabbed window shows the banner's band in `colour` at its
// sample points: the banner has been painted and reached the server.
bool showsBand(const EngineHarness& h, const QImage& image, const QColor& colour)
{
    const tcVerdictBanner* banner = bannerOf(h);
    const QPoint origin = banner->mapTo(h.panel(), QPoint(0, 0));
    const QSize size = banner->size();
    for (const QPoint& at : {bannerimage::bandPoint(size), QPoint(size.width() / 2, size.height() - 4)}) {
        if (image.pixelColor(origin + at) != colour)
            return false;
    }
    return true;
}

// Waits until the server shows the panel as the panel draws itself now (the
// banner in its state, no box left over it), then returns that picture;
// none when it never does.
QImage waitForPicture(const EngineHarness& h)
{
    QImage shown;
    QImage drawn;
    const bool same = QTest::qWaitFor(
        [&] {
            drawn = h.panel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            shown = grabPanel(h).convertToFormat(QImage::Format_RGB32);
            return shown == drawn;
        },
        cPaintWaitMs);
    return same ? shown : QImage();
}

} // namespace

class tst_VerdictShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readyRunningPassAndReadyAgain();
    void failed();
    void cancelled();
    void coloursTellTheStatesApart();
    void cleanupTestCase();

private:
    // A panel with the production sequence, shown in its own window, the
    // simulated camera handed to it as the host does.
    void showPanel(EngineHarness& h, tcSimCamera& camera);
    // Ctrl+B, the label, Return, as the scanner types them.
    static void scan(EngineHarness& h, const QString& label);
    // Checks a picture of the banner in `state` showing `word`, and keeps
    // it as `name`.
    void checkPicture(const EngineHarness& h, const QImage& image, teState state, const QString& word,
                      const QString& name);
    // The same for the state the model is in now, once the server shows it.
    void checkShown(const EngineHarness& h, const QString& word, const QString& name);

    QString shotsDir;
    QTemporaryDir scratch;
    QMap<teState, QColor> seenColours;
};

void tst_VerdictShots::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs a real X display: run it with tests/display/qtestonx.sh");
    shotsDir = qEnvironmentVariable("FIXTURE_SHOTS_DIR", scratch.path());
    QVERIFY(QDir().mkpath(shotsDir));
    // A station's screen: the panel's point-sized fonts as there (QT_FONT_DPI).
    QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 96);
}

void tst_VerdictShots::showPanel(EngineHarness& h, tcSimCamera& camera)
{
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    QObject::connect(&camera, &tcSimCamera::cameraChanged, h.panel(),
                     [&h](tcCameraInterface* interface) { h.panel()->setCamera(interface); });
    h.behaveAsHealthyBoard();
    h.panel()->resize(cWindowSize);
    h.panel()->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.panel()));
}

void tst_VerdictShots::scan(EngineHarness& h, const QString& label)
{
    QLineEdit* target = h.lineEdit("workOrderLineEdit");
    QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(target, label);
    QTest::keyClick(target, Qt::Key_Return);
}

void tst_VerdictShots::checkPicture(const EngineHarness& h, const QImage& image, teState state, const QString& word,
                                    const QString& name)
{
    const tcVerdictBanner* banner = bannerOf(h);
    const QColor band = tcVerdictBanner::backgroundColour(state);
    QVERIFY2(!image.isNull(), qPrintable(name + ": the display never showed the panel as it draws itself"));
    QVERIFY2(showsBand(h, image, band), qPrintable(name + ": the band is not in its colour"));
    QVERIFY(image.save(shotsDir + "/" + name + ".png"));

    // The word's capitals, measured on the screen's pixels.
    QRect area = bannerimage::wordArea(*banner, word);
    area.translate(banner->mapTo(h.panel(), QPoint(0, 0)));
    const int height = bannerimage::inkHeight(image, area, tcVerdictBanner::textColour(state), band);
    qInfo("%s: %s, capitals %d px high", qPrintable(name), qPrintable(word), height);
    QVERIFY2(height >= tcVerdictBanner::cMinCapHeight, qPrintable(QString("%1: %2 px").arg(name).arg(height)));
    seenColours.insert(state, image.pixelColor(banner->mapTo(h.panel(), bannerimage::bandPoint(banner->size()))));
}

void tst_VerdictShots::checkShown(const EngineHarness& h, const QString& word, const QString& name)
{
    // The word shown is the model's: there is no OCR here, so it is read
    // back from the model and the banner's accessible text.
    QCOMPARE(modelOf(h)->word(), word);
    QVERIFY(bannerOf(h)->accessibleName().startsWith(word));
    checkPicture(h, waitForPicture(h), modelOf(h)->state(), word, name);
}

void tst_VerdictShots::readyRunningPassAndReadyAgain()
{
    EngineHarness h;
    tcSimCamera camera;
    showPanel(h, camera);
    tnHealthyRunAnswers::answer(h, camera, QMessageBox::Yes);

    checkShown(h, "READY", "1-ready");

    // The running picture is taken as the boot wait starts, inside the run.
    QImage running;
    QString runningHeadline;
    QMetaObject::Connection shot;
    shot = connect(modelOf(h), &tcVerdictModel::changed, this, [&] {
        if (modelOf(h)->stepPosition() != cRunningShotStep)
            return;
        disconnect(shot);
        runningHeadline = modelOf(h)->word() + " | " + modelOf(h)->detail();
        running = waitForPicture(h);
    });
    h.clickRun();
    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));
    QCOMPARE(runningHeadline, QString("RUNNING | Step 6/17: Boot-up and Login"));

    checkPicture(h, running, teState::eRunning, "RUNNING", "2-running");
    QCOMPARE(modelOf(h)->nextText(), QString("Scan the next board"));
    checkShown(h, "PASS", "3-pass");

    // The next board's label, typed by the scanner: the verdict goes.
    scan(h, cDeviceLabel);
    QCOMPARE(h.serialSpin()->value(), 57);
    QCOMPARE(modelOf(h)->state(), teState::eReady);
    const QImage again = waitForPicture(h);
    QVERIFY2(showsBand(h, again, tcVerdictBanner::backgroundColour(teState::eReady)), "not cleared on the display");
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

void tst_VerdictShots::failed()
{
    EngineHarness h;
    tcSimCamera camera;
    showPanel(h, camera);
    tnHealthyRunAnswers::answer(h, camera, QMessageBox::No);
    h.clickRun();
    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));

    QCOMPARE(modelOf(h)->failureCode(), QString("ERR250-2"));
    QCOMPARE(modelOf(h)->nextText(), QString("Put the board in the repair tray: ERR250-2 HDMI output error"));
    checkShown(h, "FAIL", "4-fail");
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

void tst_VerdictShots::cancelled()
{
    EngineHarness h;
    tcSimCamera camera;
    showPanel(h, camera);
    h.answers()
        .button("Ensure the main power switch", QMessageBox::Cancel)
        .button("Are you sure you want to cancel the test?", QMessageBox::Yes)
        .cancelReason("Did not power on");
    h.clickRun();
    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));

    QCOMPARE(modelOf(h)->cancelReason(), QString("ERR0-4 Did not power on"));
    checkShown(h, "CANCELLED", "5-cancelled");
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

void tst_VerdictShots::coloursTellTheStatesApart()
{
    // Far apart on the screen, each pair: running, pass and fail, and
    // cancelled from all three.
    constexpr int cFarApart = 120;
    const QList<teState> states{teState::eRunning, teState::ePassed, teState::eFailed, teState::eCancelled};
    for (teState state : states)
        QVERIFY2(seenColours.contains(state), "a state was not seen");
    for (int i = 0; i < states.size(); ++i) {
        for (int j = i + 1; j < states.size(); ++j) {
            const int apart = bannerimage::distance(seenColours.value(states[i]), seenColours.value(states[j]));
            QVERIFY2(apart >= cFarApart, qPrintable(QString("states %1 and %2 differ by %3").arg(i).arg(j).arg(apart)));
        }
    }
}

void tst_VerdictShots::cleanupTestCase()
{
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

QTEST_MAIN(tst_VerdictShots)
#include "tst_verdictshots.moc"
