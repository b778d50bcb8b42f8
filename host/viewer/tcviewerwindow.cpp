/*
 * Builds the viewer's main window around a camera view, the menus, the simulated camera and the
 * loaded plug-ins. The simulated camera is set up after the menus, because it connects to their
 * actions. When it opens or closes, cameraChanged reaches watchCamera, which connects the
 * interface's frames to the view, and announceCamera, which hands the interface to each live
 * plug-in. Plug-ins load from a folder, filtered by the interface identifier in their metadata,
 * and each control panel is docked on the right.
 */
#include "tcviewerwindow.h"
#include "tccamerainterface.h"
#include "tccameraview.h"
#include "tcgentlplugin.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QJsonObject>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcessEnvironment>

namespace {
const char* const cWindowTitle = "Stand-in Viewer";
// Room for the camera view beside a full-size plug-in panel.
const QSize cInitialSize(1500, 900);
const char* const cIidKey = "IID";
const char* const cAddPortSlot = "addSerialPort";
} // namespace

tcViewerWindow::tcViewerWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(cWindowTitle);
    resize(cInitialSize);
    view = new tcCameraView(this);
    setCentralWidget(view);
    buildMenus();
    // Must follow buildMenus: it connects openDevice and closeDevice, which are null until then.
    setUpSimCamera();
}

tcViewerWindow::~tcViewerWindow()
{
    // Deleting a plug-in deletes its panel; do it while the window exists.
    for (tcLoadedPlugin& entry : loaded)
        delete entry.instance.data();
    // Deleting the camera runs its destructor, which unregisters it as the command runner.
    delete simulatedCamera;
}

void tcViewerWindow::setUpSimCamera()
{
    simulatedCamera = new tcSimCamera(this);
    // Unusable variables are only logged; the viewer starts with those faults off.
    for (const QString& problem : simulatedCamera->configureFromEnvironment(QProcessEnvironment::systemEnvironment()))
        qWarning().noquote() << "simulated camera:" << problem;
    // From here the host's commands go to the simulated camera.
    tcPluginManager::getInstance()->setCmdRunner(simulatedCamera);
    connect(simulatedCamera, &tcSimCamera::cameraChanged, this, &tcViewerWindow::watchCamera);
    // Connected after watchCamera, so the view is connected to a new interface before the plug-ins
    // receive it.
    connect(simulatedCamera, &tcSimCamera::cameraChanged, this, &tcViewerWindow::announceCamera);
    // Each action now both emits the window's request signal and opens or closes the device.
    connect(openDevice, &QAction::triggered, simulatedCamera, &tcSimCamera::open);
    connect(closeDevice, &QAction::triggered, simulatedCamera, &tcSimCamera::close);
}

void tcViewerWindow::watchCamera(tcCameraInterface* camera)
{
    // A closed device's interface is deleted, which ends the connection.
    if (camera)
        connect(camera, &tcCameraInterface::NewFrame, view, &tcCameraView::showFrame);
}

void tcViewerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    openDevice = file->addAction("Open Device");
    // Object names let findChild locate the actions.
    openDevice->setObjectName("openDeviceAction");
    closeDevice = file->addAction("Close Device");
    closeDevice->setObjectName("closeDeviceAction");
    file->addSeparator();
    QAction* exitAction = file->addAction("E&xit", this, &QWidget::close);
    exitAction->setObjectName("exitAction");
    connect(openDevice, &QAction::triggered, this, &tcViewerWindow::openDeviceRequested);
    connect(closeDevice, &QAction::triggered, this, &tcViewerWindow::closeDeviceRequested);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Plug-ins...", this, &tcViewerWindow::showPluginList);
}

int tcViewerWindow::loadPlugins(const QString& folder, QStringList* errors)
{
    int count = 0;
    const QDir dir(folder);
    for (const QString& fileName : dir.entryList(QDir::Files)) {
        const QString path = dir.absoluteFilePath(fileName);
        if (!QLibrary::isLibrary(path))
            continue;
        QPluginLoader loader(path);
        // The identifier is read from metadata before instance(), so a library of another
        // interface is never instantiated.
        if (loader.metaData().value(cIidKey).toString() != TC_GENTL_PLUGIN_IID)
            continue;
        QObject* instance = loader.instance();
        auto* plugin = qobject_cast<tcGenTLPlugin*>(instance);
        // An instance that is not a tcGenTLPlugin is reported with the loader's message and not
        // counted.
        if (!plugin) {
            if (errors)
                *errors << fileName + ": " + loader.errorString();
            continue;
        }
        tcLoadedPlugin entry;
        entry.file = path;
        entry.name = plugin->name();
        entry.version = plugin->version();
        entry.description = plugin->description();
        entry.instance = instance;
        entry.plugin = plugin;
        loaded.push_back(entry);
        if (QWidget* panel = plugin->controlWidget())
            addPanel(entry, panel);
        ++count;
    }
    return count;
}

void tcViewerWindow::addPanel(const tcLoadedPlugin& entry, QWidget* panel)
{
    auto* dock = new QDockWidget(panel->windowTitle(), this);
    dock->setObjectName(entry.name + " dock");
    dock->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // A panel comes with the size it was designed for; the dock takes it.
    resizeDocks({dock}, {panel->width()}, Qt::Horizontal);
}

void tcViewerWindow::announceCamera(tcCameraInterface* camera)
{
    // Entries whose instance has been destroyed read null through the QPointer and are skipped.
    for (tcLoadedPlugin& entry : loaded) {
        if (entry.instance)
            entry.plugin->setCamera(camera);
    }
}

bool tcViewerWindow::offerSerialPort(const QString& port)
{
    bool taken = false;
    for (tcLoadedPlugin& entry : loaded) {
        QWidget* panel = entry.instance ? entry.plugin->controlWidget() : nullptr;
        // invokeMethod fails for a panel without the slot; every panel that has it gets the port,
        // not just the first.
        if (panel && QMetaObject::invokeMethod(panel, cAddPortSlot, Q_ARG(QString, port)))
            taken = true;
    }
    return taken;
}

void tcViewerWindow::showPluginList()
{
    QStringList lines;
    for (const tcLoadedPlugin& entry : loaded)
        lines << entry.name + " (" + entry.version + "): " + entry.description + "\n" + entry.file;
    QMessageBox::information(this, "Plug-ins", lines.isEmpty() ? QString("No plug-ins loaded.") : lines.join("\n\n"));
}
