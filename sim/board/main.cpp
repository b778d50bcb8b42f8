// fixture-board-sim: the simulated board on a pseudo-terminal.
#include "tcboardscenario.h"
#include "tcconsolepty.h"
#include "tcsimboard.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Self-pipe: the signal handler writes one byte to end [1] and the notifier reads it from end [0]
// inside the event loop. Both ends stay -1 if pipe() fails.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    // The signal number fits in one byte. The handler only calls write(), which may be used inside
    // a signal handler, and its result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Signals reach the event loop through a pipe: SIGUSR1 power-cycles the
// board, SIGTERM, SIGINT and SIGHUP end the simulator cleanly.
void watchSignals(QCoreApplication& app, tcSimBoard& board)
{
    // Without a pipe no handler is installed, and the signals keep their default action.
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&board] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // Any byte other than SIGUSR1 (SIGTERM, SIGINT, SIGHUP) quits the event loop, so main
        // still reaches console.vanish() afterwards.
        if (byte == SIGUSR1) {
            std::fprintf(stderr, "board: power cycled\n");
            board.powerCycle();
        } else {
            QCoreApplication::quit();
        }
    });
    for (int s : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        std::signal(s, onSignal);
}

const char* stateName(tcSimBoard::teState state)
{
    static const char* const names[] = {"off", "booting", "login prompt", "shell", "test script",
                                        "shutting down", "halted", "console dead"};
    // Indexed by tcSimBoard::teState, so these names must stay in the same order and count as the
    // enum's states.
    return names[state];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("fixture-board-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated board console on a pseudo-terminal. Prints the terminal's path as its first line.\n"
        "The board powers up when the fixture opens the terminal and loses power when it closes it;\n"
        "SIGUSR1 power-cycles it.");
    parser.addHelpOption();
    // The default scenario folder lies relative to the executable and is also shown in the
    // option's help text.
    const QString scenarioDir = installedScenarioDir(QCoreApplication::applicationDirPath());
    QCommandLineOption scenarioOpt("scenario", "Scenario file, or the name of one in " + scenarioDir + ".",
                                   "name|file", "healthy");
    QCommandLineOption linkOpt("link", "Also make a symbolic link to the terminal at this path.", "path");
    QCommandLineOption quietOpt("quiet", "Do not report the board's state on standard error.");
    QCommandLineOption packetsOpt("packets",
                                  "Cut the output into pieces of 1 to 64 bytes, up to 16 ms apart, as a USB serial "
                                  "adapter delivers it; the seed makes the cuts repeatable. Overrides the scenario.",
                                  "seed");
    parser.addOptions({scenarioOpt, linkOpt, quietOpt, packetsOpt});
    parser.process(app);

    tcBoardScenario scenario;
    QString error;
    // Without --scenario the name "healthy" is used, and loadBoardScenario looks it up in the
    // scenario folder.
    if (!loadBoardScenario(parser.value(scenarioOpt), scenarioDir, &scenario, &error)) {
        std::fprintf(stderr, "fixture-board-sim: %s\n", qPrintable(error));
        return 2;
    }
    // The seed is applied after the scenario has been read, so --packets overrides the scenario's
    // packets key, and "off" clears it.
    if (parser.isSet(packetsOpt) && !applyPacketSeed(parser.value(packetsOpt), &scenario)) {
        std::fprintf(stderr, "fixture-board-sim: bad packet seed '%s' (digits or 'off')\n",
                     qPrintable(parser.value(packetsOpt)));
        return 2;
    }
    tcConsolePty console;
    // The link is made only once the terminal is open. Any failure here, like a bad scenario or
    // seed, ends the program with exit code 2.
    if (!console.open(&error) || (parser.isSet(linkOpt) && !console.makeLink(parser.value(linkOpt), &error))) {
        std::fprintf(stderr, "fixture-board-sim: %s\n", qPrintable(error));
        return 2;
    }
    // The terminal's path is the first line on standard output and is flushed at once, so a caller
    // reading through a pipe gets it without waiting for the buffer to fill.
    std::printf("%s\n", qPrintable(console.slavePath()));
    std::fflush(stdout);

    tcSimBoard board(scenario, &console);
    if (!parser.isSet(quietOpt)) {
        QObject::connect(&board, &tcSimBoard::stateChanged, &app, [](tcSimBoard::teState state) {
            std::fprintf(stderr, "board: %s\n", stateName(state));
        });
    }
    // When the board's script makes its console vanish, the terminal is dropped and the simulator
    // exits.
    QObject::connect(&board, &tcSimBoard::consoleVanished, &app, [&console] {
        std::fprintf(stderr, "board: console vanished\n");
        console.vanish();
        QCoreApplication::quit();
    });
    watchSignals(app, board);
    const int rc = app.exec();
    // Runs after every quit, so signals also drop the terminal; after consoleVanished, vanish() is
    // called a second time.
    console.vanish();
    return rc;
}
