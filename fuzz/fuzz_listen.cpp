// Console lines of the board's test script through the listener's line
// handling, with the real operator dialogs answered at once. Whatever the
// board sends, the fixture only ever answers "Yes", "No" or an empty line:
// no text from the board reaches a command.
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include "steps/tctestlisten.h"
#include <QTextEdit>
#include <cstddef>
#include <cstdint>

namespace {
const QString cTagPattern = QStringLiteral("TESTFIXTURE");
constexpr int cTimeoutMs = 45000;
const QStringList cAnswers = {QStringLiteral("Yes"), QStringLiteral("No"), QString()};
// The panel keeps every error and status line of a session; a fresh one now
// and then keeps memory flat over millions of inputs.
constexpr int cInputsPerPanel = 500;

// The listener as a run drives it: lines are queued by its token match and
// handled in batches.
class tcFuzzedListen : public tcTestListen
{
public:
    using tcTestListen::tcTestListen;

    void feed(const QByteArray& line)
    {
        parseForToken(line);
        while (!received.isEmpty())
            handleLine(received.takeFirst());
        matched = false;
    }
};

// Plain pointers, kept until the process ends: a panel destroyed by a static
// destructor would outlive the host's settings store.
tcTestFixtureControlWidget* panel = nullptr;
tcFuzzedListen* listener = nullptr;
int inputs = 0;

void freshPanel()
{
    delete listener;
    delete panel;
    panel = fuzz::newPanel().release();
    listener = new tcFuzzedListen(panel, cTagPattern, cTimeoutMs);
    QObject::connect(listener, &tcTestSerial::serialWriteLine, listener, [](const QString& asCmd) {
        if (!cAnswers.contains(asCmd))
            fuzz::fail("a text other than an answer was written to the board");
    });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    freshPanel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (++inputs % cInputsPerPanel == 0)
        freshPanel();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    fuzz::setAnswerSeed(size > 0 ? data[0] : 0);
    // Cut as the serial link cuts: each line keeps its line feed.
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        listener->feed(bytes.mid(start, end - start));
        start = end;
    }
    return 0;
}
