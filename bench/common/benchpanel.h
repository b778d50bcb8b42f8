#pragma once
#include "benchpty.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include <QString>
#include <QStringList>
#include <memory>

class QTextEdit;

// The "Production Test" panel as a benchmark uses it: its own settings
// store (naming a port the system has, as on a fixture in use, so the panel
// greets nobody with a missing-port warning), shown (offscreen), its serial
// port set by name to a board's pseudo-terminal through the panel's own port
// list. Host messages are recorded instead of shown, so nothing can block.
class BenchPanel
{
public:
    // With an empty path the port list is left as the system gave it.
    explicit BenchPanel(const QString& portPath = QString());
    ~BenchPanel();

    tcTestFixtureControlWidget* panel() const { return widget.get(); }
    QString scratch(const QString& name) const { return env.path(name); }
    QTextEdit* console() const;
    QTextEdit* status() const;

    // Opens the port as a run would; false when it cannot.
    bool openPort();
    QStringList hostMessages() const { return messages; }

private:
    TestEnv env;
    QStringList messages;
    std::unique_ptr<tcTestFixtureControlWidget> widget;
};

// A board on its own pseudo-terminal and a panel whose port is open on it:
// what every console benchmark starts from.
class BenchConsole
{
public:
    BenchConsole();
    // True when both are up; otherwise says why, under the figure's name.
    bool ready(const QString& figure);

    BenchPty board;
    BenchPanel bench;
};
