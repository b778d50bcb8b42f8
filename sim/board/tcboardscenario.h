#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One entry of the board's test script: a line it prints, or a directive.
struct tcScriptEntry
{
    enum teKind { ePrint, eDelay, eHang, eDie, eVanish, eReboot, eProgress };

    teKind kind = ePrint;
    QString text;     // ePrint: the line, without its line ending
    int delayMs = 0;  // eDelay
    int dots = 0;     // eProgress: how many, with no line end after them
    // Only on a RESPOND line: what the script does after a "Yes" or any
    // other answer, before it goes on with the next entry.
    std::vector<tcScriptEntry> onYes;
    std::vector<tcScriptEntry> onNo;

    bool isRespond() const;
    bool isNotify() const;
    bool isFinish() const;
};

// How the simulated board behaves: read from a scenario file (format in
// sim/scenarios/README.md).
struct tcBoardScenario
{
    QString hostname = "usb3board";
    int bootTimeMs = 1500;
    bool crlf = true;       // a terminal's output processing: LF goes out as CR LF
    int chunkSize = 0;      // 0: every write goes out whole
    int chunkDelayMs = 0;
    int lineDelayMs = 0;    // before each line the script prints
    int garbageBytes = 0;   // noise on the console while the board boots
    // Set: the console's adapter cuts and paces the output (tcPacketiser).
    std::optional<quint32> packetSeed;
    bool bootsUp = true;
    bool halts = true;
    QString scriptVersion = "1";  // empty: the script prints no version line
    // Set: the board resets, without a word from its kernel, when its shell
    // is given a command with this first word (a watchdog firing just then).
    QString resetOnCommand;
    std::vector<tcScriptEntry> script;
};

// Parses scenario text. On a fault returns false with "line N: what" in
// `error` and leaves `out` untouched.
bool parseBoardScenario(const QString& text, tcBoardScenario* out, QString* error);

// Sets the packet seed from text as the scenario key takes it: digits, or
// "off". Returns false and leaves `out` untouched on anything else.
bool applyPacketSeed(const QString& value, tcBoardScenario* out);

// Reads a scenario file; `nameOrPath` may also be the name of a file in the
// scenario folder ("healthy" for healthy.scn, "faults/long-script" for
// faults/long-script.scn). An unknown name's error lists the valid ones.
bool loadBoardScenario(const QString& nameOrPath, const QString& scenarioDir, tcBoardScenario* out,
                       QString* error);

// The names of every scenario in the folder and its subfolders, sorted
// ("faults/long-script", "healthy", ...).
QStringList boardScenarioNames(const QString& scenarioDir);

// The scenario folder of an installed simulator: share/testfixture/scenarios
// beside the folder that holds the executable, in the build tree as when
// installed.
QString installedScenarioDir(const QString& applicationDir);
