/*
 * Sets up one headless Qt application per fuzzing process and answers everything that would
 * otherwise wait on an operator. initialise() must run first, because the other functions use the
 * scratch folder and the dialog operator it creates. It selects the offscreen platform, drops
 * every non-fatal Qt message, and points the settings store at a temporary folder. It routes host
 * messages into a counter that answers Ok, and installs an application-wide event filter that
 * clicks a button in each modal dialog. The setters then steer that filter's choice between
 * inputs.
 */
#include "fuzzsupport.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {
const char* const cPlatformVariable = "QT_QPA_PLATFORM";
const char* const cPlatform = "offscreen";
const char* const cSettingsName = "settings.ini";

// Answers each dialog as soon as its own event loop runs.
class tcInstantOperator : public QObject
{
public:
    unsigned next = 0;
    QMessageBox::StandardButtons preferred = QMessageBox::NoButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isModal())
            return false;
        // A zero timer defers the click until the dialog's own loop is running; because the dialog
        // is the context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
        return false;
    }

private:
    void answer(QDialog* dialog)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        const QList<QAbstractButton*> buttons = box ? box->buttons() : QList<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            const QMessageBox::StandardButton standard = box->standardButton(button);
            // Preferred buttons win in the order the box lists them.
            if (standard != QMessageBox::NoButton && preferred.testFlag(standard)) {
                button->click();
                return;
            }
        }
        // A modal dialog that is not a message box has no buttons here, so it is rejected.
        if (buttons.isEmpty()) {
            dialog->reject();
            return;
        }
        // Otherwise the choice rotates: with three buttons and next at 4, button 1 is clicked and
        // next becomes 5.
        buttons.at(int(next++ % unsigned(buttons.size())))->click();
    }
};

// QApplication keeps references to these, so they must live as long as the process.
int argc = 1;
char argv0[] = "fuzz";
char* argv[] = {argv0, nullptr};

QTemporaryDir* scratch = nullptr;
tcInstantOperator* instantOperator = nullptr;
int messages = 0;

// Fuzzing prints nothing per input: the streams would cost more than the
// code under test. A fatal message still ends the process.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(text));
        std::abort();
    }
}
} // namespace

void initialise()
{
    // This must be set before the application is constructed, since construction chooses the
    // platform.
    qputenv(cPlatformVariable, cPlatform);
    qInstallMessageHandler(quietMessages);
    new QApplication(argc, argv);
    scratch = new QTemporaryDir;
    if (!scratch->isValid())
        fail("no scratch folder");
    tcSettings::setStoreFile(settingsFile());
    tnSystem::setMessageHook([](tnSystem::teMessageKind, const QString&) {
        ++messages;
        return int(QMessageBox::Ok);
    });
    instantOperator = new tcInstantOperator;
    qApp->installEventFilter(instantOperator);
}

QString scratchPath(const QString& name)
{
    return scratch->filePath(name);
}

QString settingsFile()
{
    return scratchPath(cSettingsName);
}

std::unique_ptr<tcTestFixtureControlWidget> newPanel()
{
    return std::make_unique<tcTestFixtureControlWidget>(nullptr);
}

void setAnswerSeed(unsigned seed)
{
    instantOperator->next = seed;
}

void setPreferredAnswers(QMessageBox::StandardButtons buttons)
{
    instantOperator->preferred = buttons;
}

int systemMessageCount()
{
    return messages;
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
