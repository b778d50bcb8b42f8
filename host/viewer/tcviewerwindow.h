#pragma once
#include <QMainWindow>
#include <QPluginLoader>
#include <QPointer>
#include <memory>
#include <vector>

class tcGenTLPlugin;
class tcCameraView;
class tcSimCamera;
class QDockWidget;

// The viewer's main window: the plug-ins' panels, a File menu with the
// camera device, and the list of loaded plug-ins under Help. The camera
// device is the simulated one; it is also the host's command runner, and
// its faults can be set through the FIXTURE_SIM_CAMERA_* variables.
class tcViewerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit tcViewerWindow(QWidget* parent = nullptr);
    ~tcViewerWindow() override;

    // Loads every plug-in of the folder that carries our interface
    // identifier; returns how many were loaded. Problems go to `errors`.
    int loadPlugins(const QString& folder, QStringList* errors = nullptr);

    struct tcLoadedPlugin
    {
        QString file;
        QString name;
        QString version;
        QString description;
        QPointer<QObject> instance;
        tcGenTLPlugin* plugin = nullptr;
    };
    const std::vector<tcLoadedPlugin>& plugins() const { return loaded; }

    QAction* openDeviceAction() const { return openDevice; }
    QAction* closeDeviceAction() const { return closeDevice; }

    // Hands a camera (or none) to every plug-in, as the viewer does when a
    // device is opened or closed.
    void announceCamera(class tcCameraInterface* camera);

    // Offers a serial port that the system's list does not show to every
    // panel that takes one (its addSerialPort slot); returns whether one did.
    bool offerSerialPort(const QString& port);

    // The device behind File > Open Device / Close Device.
    tcSimCamera* simCamera() const { return simulatedCamera; }
    // The view area with the camera's latest frame.
    tcCameraView* cameraView() const { return view; }

signals:
    void openDeviceRequested();
    void closeDeviceRequested();

private:
    void buildMenus();
    void addPanel(const tcLoadedPlugin& entry, QWidget* panel);
    void showPluginList();
    void setUpSimCamera();
    void watchCamera(class tcCameraInterface* camera);

    std::vector<tcLoadedPlugin> loaded;
    QAction* openDevice = nullptr;
    QAction* closeDevice = nullptr;
    tcSimCamera* simulatedCamera = nullptr;
    tcCameraView* view = nullptr;
};
