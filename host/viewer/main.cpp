// The stand-in viewer application.
#include "tcscriptedoperator.h"
#include "tcsettings.h"
#include "tcviewerwindow.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {
constexpr int cHeadlessShowMs = 500;
const char* const cLogPathEdit = "logPathLineEdit";
const char* const cInstalledPluginDir = "/../" FIXTURE_INSTALL_PLUGINDIR;

// Platform chatter that says nothing about the viewer or its plug-ins: the
// headless platform cannot pass size hints to a window manager, and Qt
// falls back on its own runtime folder when the session has none.
const char* const cPlatformChatter[] = {
    "This plugin does not support propagateSizeHints()",
    "QStandardPaths: XDG_RUNTIME_DIR not set",
};
QtMessageHandler defaultMessageHandler = nullptr;

void filterPlatformChatter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    for (const char* chatter : cPlatformChatter) {
        if (message.startsWith(QLatin1String(chatter)))
            return;
    }
    defaultMessageHandler(type, context, message);
}

void presetLogPath(tcViewerWindow& window, const QString& logs)
{
    if (auto* edit = window.findChild<QLineEdit*>(cLogPathEdit))
        edit->setText(logs);
}
// An installed viewer loads the plug-ins installed beside it; one run from
// the build tree loads the ones built there.
QString defaultPluginDir()
{
    const QString installed = QCoreApplication::applicationDirPath() + cInstalledPluginDir;
    return QDir(installed).exists() ? QDir::cleanPath(installed) : QString(FIXTURE_DEFAULT_PLUGIN_DIR);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    defaultMessageHandler = qInstallMessageHandler(filterPlatformChatter);
    QApplication app(argc, argv);
    QApplication::setApplicationName("standin-viewer");

    QCommandLineParser parser;
    parser.setApplicationDescription("Stand-in camera viewer that loads plug-ins.");
    parser.addHelpOption();
    QCommandLineOption pluginDir("plugins", "Folder of plug-ins to load.", "dir", defaultPluginDir());
    QCommandLineOption showOnly("show-and-exit", "Show the panels, print what was loaded and exit.");
    QCommandLineOption operatorOpt("operator", "Let a scripted operator work the panel (see sim/operator/README.md).",
                                   "file");
    QCommandLineOption portOpt("port", "Serial port of the board; added to the panel's port list and chosen.",
                               "path");
    QCommandLineOption logsOpt("logs", "Log files base path to put into the panel.", "dir");
    parser.addOptions({pluginDir, showOnly, operatorOpt, portOpt, logsOpt});
    parser.process(app);

    tcOperatorScript script;
    QString error;
    if (parser.isSet(operatorOpt) && !tcOperatorScript::load(parser.value(operatorOpt), &script, &error)) {
        std::fprintf(stderr, "standin-viewer: %s\n", qPrintable(error));
        return tcScriptedOperator::eNotCarriedOut;
    }

    int exitCode = 0;
    {
        tcViewerWindow window;
        // The operator is at the bench before the panels come up: a panel may
        // greet it with a dialog as it is shown.
        QScopedPointer<tcScriptedOperator> bench;
        if (parser.isSet(operatorOpt)) {
            bench.reset(new tcScriptedOperator(&window, script, parser.value(portOpt), parser.value(logsOpt)));
            QObject::connect(bench.data(), &tcScriptedOperator::finished, &app, &QApplication::exit);
            bench->start();
        }
        // The window is up before the plug-ins add their panels: a panel that
        // asks something as it is shown then does so in a finished window, not
        // in the middle of showing the window's children.
        window.show();
        QStringList errors;
        window.loadPlugins(parser.value(pluginDir), &errors);
        for (const QString& e : qAsConst(errors))
            std::fprintf(stderr, "plug-in not loaded: %s\n", qPrintable(e));
        // The system's port list does not show pseudo-terminals: a named port is
        // put into the panel's list and chosen.
        if (parser.isSet(portOpt) && !window.offerSerialPort(parser.value(portOpt)))
            std::fprintf(stderr, "standin-viewer: no panel takes the port %s\n", qPrintable(parser.value(portOpt)));
        if (parser.isSet(logsOpt))
            presetLogPath(window, parser.value(logsOpt));

        if (bench)
            QTimer::singleShot(0, bench.data(), &tcScriptedOperator::begin);

        for (const auto& entry : window.plugins())
            std::printf("Loaded plug-in: %s, %s, %s\n  from %s\n", qPrintable(entry.name), qPrintable(entry.version),
                        qPrintable(entry.description), qPrintable(entry.file));
        if (window.plugins().empty())
            std::printf("No plug-ins loaded from %s\n", qPrintable(parser.value(pluginDir)));
        std::fflush(stdout);

        const bool headless = QApplication::platformName() == "offscreen";
        if (!bench && (parser.isSet(showOnly) || headless))
            QTimer::singleShot(cHeadlessShowMs, &app, &QApplication::quit);
        exitCode = app.exec();
    }
    // The panels have saved their settings as the window went. The shared
    // store is never destroyed, so nothing else would write it to disk.
    tcSettings::getSettings()->sync();
    return exitCode;
}
