// The stand-in viewer application.
#include "tcviewerwindow.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

namespace {
constexpr int cHeadlessShowMs = 500;
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName("standin-viewer");

    QCommandLineParser parser;
    parser.setApplicationDescription("Stand-in camera viewer that loads plug-ins.");
    parser.addHelpOption();
    QCommandLineOption pluginDir("plugins", "Folder of plug-ins to load.", "dir", FIXTURE_DEFAULT_PLUGIN_DIR);
    QCommandLineOption showOnly("show-and-exit", "Show the panels, print what was loaded and exit.");
    parser.addOptions({pluginDir, showOnly});
    parser.process(app);

    tcViewerWindow window;
    QStringList errors;
    window.loadPlugins(parser.value(pluginDir), &errors);
    for (const QString& e : qAsConst(errors))
        std::fprintf(stderr, "plug-in not loaded: %s\n", qPrintable(e));
    window.show();

    for (const auto& entry : window.plugins())
        std::printf("Loaded plug-in: %s, %s, %s\n  from %s\n", qPrintable(entry.name), qPrintable(entry.version),
                    qPrintable(entry.description), qPrintable(entry.file));
    if (window.plugins().empty())
        std::printf("No plug-ins loaded from %s\n", qPrintable(parser.value(pluginDir)));
    std::fflush(stdout);

    const bool headless = QApplication::platformName() == "offscreen";
    if (parser.isSet(showOnly) || headless)
        QTimer::singleShot(cHeadlessShowMs, &app, &QApplication::quit);
    return app.exec();
}
