#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "barcode/tcbarcodegrabber.h"
#include "tcoperatorpanel.h"
#include "tcverdictbanner.h"
#include "tnsystem.h"

namespace {
const char* const cInstanceName = "test fixture";
const char* const cWindowTitle = QT_TRANSLATE_NOOP("tcTestFixtureControlWidget", "Production Test");
const char* const cBadBarcode = "Unknown barcode type. Barcode text is:\n\n";
const char* const cConsoleFont = "Courier";
// Either pane is laid out and redrawn at most this often while text streams
// in (the first text after a quiet spell shows at once). The status log's
// file still gets every report the moment it is made.
constexpr int cPaneRefreshMs = 50;
// The console pane shows about the last 2 million characters of the board's
// output; its log file keeps every byte.
constexpr int cConsoleShownChars = 2000000;
} // namespace

// The reference image is compiled into the logic library; register it
// explicitly, since a linker may drop the unreferenced resource object.
static void initFixtureResources()
{
    Q_INIT_RESOURCE(ref_imgs);
}

tcTestFixtureControlWidget::tcTestFixtureControlWidget(tcTestFixturePlugin*, QWidget* parent)
    : QWidget(parent),
      tcDebugSource(cInstanceName),
      ui(new Ui::tcTestFixtureControlWidget),
      camera(nullptr),
      console(new tcSerialConsole(this)),
      barcodeGrabber(new tcBarcodeGrabber(this)),
      recorder(new tcRunRecorder(this)),
      verdict(new tcVerdictModel(this))
{
    initFixtureResources();
    ui->setupUi(this);
    setWindowTitle(QCoreApplication::translate("tcTestFixtureControlWidget", cWindowTitle));
    // The verdict, readable from a step back, above the run button.
    ui->verticalLayout->insertWidget(0, new tcVerdictBanner(verdict, this));

    connect(barcodeGrabber, &tcBarcodeGrabber::barcode, this, &tcTestFixtureControlWidget::populateBarcode);
    connect(barcodeGrabber, &tcBarcodeGrabber::badBarcode, this, &tcTestFixtureControlWidget::showBadBarcode);
    operatorPanel = new tcOperatorPanel(this, ui->settingsVerticalLayout, barcodeGrabber, ui->debugModeCheckBox);
    connect(ui->serialPortComboBox, &QComboBox::currentTextChanged, this,
            &tcTestFixtureControlWidget::updateSerialPort);
    connect(ui->serialRescanButton, &QPushButton::clicked, this, &tcTestFixtureControlWidget::scanSerialPorts);

    scanSerialPorts();

    ui->consoleText->setFontFamily(cConsoleFont);
    // The pane's own format is lost once text is inserted at its end, so
    // the board's output carries the font itself.
    consoleFormat.setFontFamily(cConsoleFont);
    consoleWriter.reset(new tcPaneWriter(ui->consoleText->document(), tcPaneWriter::eConsoleLineEnds));
    consoleWriter->setCoalescing(cPaneRefreshMs);
    consoleWriter->setShownLimit(cConsoleShownChars);
    // The console log file keeps every byte; memory keeps only what is shown.
    consoleWriter->setKeepsText(false);
    consoleWriter->setAfterInsert([this] { ui->consoleText->moveCursor(QTextCursor::End); });
    statusWriter.reset(new tcPaneWriter(ui->testText->document(), tcPaneWriter::eLineFeed));
    statusWriter->setAfterInsert([this] { ui->testText->moveCursor(QTextCursor::End); });
    statusWriter->setCoalescing(cPaneRefreshMs);

    connectConsole();
    connectRecorder();
    setUpGuards();
    connect(ui->runCancelButton, &QPushButton::clicked, this, &tcTestFixtureControlWidget::runCancelTests);
    connect(ui->browsePushButton, &QPushButton::clicked, this, &tcTestFixtureControlWidget::browseLogPath);
    connect(ui->debugModeCheckBox, &QCheckBox::toggled, this, &tcTestFixtureControlWidget::toggleDebugMode);
    connect(ui->sessionEditPushButton, &QPushButton::clicked, this, [this] { setSessionFieldsEnabled(true); });
    connect(ui->deviceEditPushButton, &QPushButton::clicked, this, [this] { setDeviceFieldsEnabled(true); });
    connect(ui->mainBoardSnSpinBox, &QSpinBox::textChanged, this,
            [this](const QString& text) { showInsertionsFor(eMainBoard, text); });
    connect(ui->daughterCardSnSpinBox, &QSpinBox::textChanged, this,
            [this](const QString& text) { showInsertionsFor(eDaughterCard, text); });

    buildTestSequences();
    loadSettings();
    // Runs a crash cut short are recorded before anything else is sent: the
    // station's, and those an earlier version journaled under the log path.
    for (const QString& journals : {tcRunJournal::stationFolder(), tcRunJournal::folderUnder(ui->logPathLineEdit->text())})
        recorder->recoverInterrupted(journals, resultsDatabaseFile());
    // Runs that did not go out before the last exit go now.
    recorder->forwardResults(resultsDatabaseFile(), resultsServer());
}

tcTestFixtureControlWidget::~tcTestFixtureControlWidget()
{
    saveSettings();
    recorder->stopForwarding();
    delete console;
    for (QVector<tcTestStep*>* steps : qAsConst(testSequences)) {
        qDeleteAll(*steps);
        delete steps;
    }
    // The steps are gone; the picture writer they used may go now.
    delete recorder;
    delete barcodeGrabber;
    delete ui;
}

bool tcTestFixtureControlWidget::isKnownDevicePartNumber(const QString& text)
{
    return boardCatalogue.contains(partNumberKey(text));
}

QString tcTestFixtureControlWidget::deviceDescription() const
{
    return boardCatalogue.value(partNumberKey(ui->partNumLineEdit->text())).description;
}

QString tcTestFixtureControlWidget::boardTestName(const QString& text) const
{
    const QString source = text.isEmpty() ? ui->partNumLineEdit->text() : text;
    return boardCatalogue.value(partNumberKey(source)).testName;
}

void tcTestFixtureControlWidget::setCameraBooted(bool abBooted)
{
    runState.cameraBooted = abBooted;
    if (abBooted)
        console->boardBooted();
}

void tcTestFixtureControlWidget::showBadBarcode(const QString& arBarcode)
{
    tnSystem::warning(cBadBarcode + arBarcode);
}
