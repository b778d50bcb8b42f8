/*
 * Places the operator row above the panel's column and links it to the barcode grabber, the
 * debug-mode box and a tcOperatorSession, which holds the signed-in id and the idle timer. Badge
 * scans sign in through takeBadge. A typed id signs in through signInByHand, but only while debug
 * mode is checked and no run is held. Every scan, accepted or not, re-reads the idle limit and
 * restarts the idle count. tcRunHold brackets a run: it marks the session running and disables
 * hand sign-in, then restores both when it is destroyed. Settings are read from the store at each
 * use.
 */
#include "tcoperatorpanel.h"
#include "barcode/tcbarcodegrabber.h"
#include "barcode/tnoperatorbadge.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include "tctestfixturecontrolwidget.h"
#include "testfixtureconstants.h"
#include "tnsystem.h"
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const cOperatorText = "Operator: %1";
const char* const cNobodyText = "Operator: nobody signed in";
const char* const cIdPlaceholder = "Operator id";
const char* const cSignInText = "Sign In";
const char* const cLabelName = "operatorLabel";
const char* const cIdEditName = "operatorIdLineEdit";
const char* const cSignInName = "operatorSignInButton";
const char* const cIdRule = "An operator id is 1 to 32 letters, digits, '-', '_' or '.'.";
const char* const cBadBadge = "The scanned badge was not accepted. %1\n\nBadge text is:\n\n%2";
const char* const cBadTypedId = "The operator id was not accepted. %1\n\nThe id typed is:\n\n%2";
const char* const cBadgeDuringRun = "The scanned badge was ignored: a test is running.\n\n"
                                    "Scan it again when the test has finished.";
const char* const cNoOperator = "No operator is signed in.\n\nScan your badge, then press \"Run Tests\" again.";
constexpr double cMsPerMinute = 60000.0;
// About 24 days, the longest a timer waits.
constexpr double cMaxIdleMinutes = 35000.0;

// The key path is built as "TestFixture/" plus the key, so no beginGroup/endGroup pair is needed
// here.
QVariant setting(const char* key)
{
    return tcSettings::getSettings()->value(QString(tnSettingsKeys::cGroup) + "/" + key);
}
} // namespace

tcOperatorPanel::tcOperatorPanel(tcTestFixtureControlWidget* owner, QBoxLayout* column, tcBarcodeGrabber* grabber,
                                 QCheckBox* debugBox)
    : QObject(owner),
      panel(owner),
      debugMode(debugBox),
      session(new tcOperatorSession(this)),
      label(new QLabel(owner)),
      idEdit(new QLineEdit(owner)),
      signInButton(new QPushButton(cSignInText, owner))
{
    label->setObjectName(cLabelName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    idEdit->setObjectName(cIdEditName);
    idEdit->setPlaceholderText(cIdPlaceholder);
    idEdit->setMaxLength(tnOperatorBadge::cMaxIdLength);
    signInButton->setObjectName(cSignInName);

    auto* handRow = new QHBoxLayout;
    handRow->addWidget(idEdit, 1);
    handRow->addWidget(signInButton);
    auto* box = new QVBoxLayout;
    box->addWidget(label);
    box->addLayout(handRow);
    // Index 0 puts the sign-in box above everything already in the column.
    column->insertLayout(0, box);

    connect(grabber, &tcBarcodeGrabber::operatorBadge, this, &tcOperatorPanel::takeBadge);
    connect(grabber, &tcBarcodeGrabber::badOperatorBadge, this, &tcOperatorPanel::refuseBadge);
    connect(grabber, &tcBarcodeGrabber::barcode, this, &tcOperatorPanel::noteScan);
    connect(grabber, &tcBarcodeGrabber::badBarcode, this, &tcOperatorPanel::noteScan);
    connect(signInButton, &QPushButton::clicked, this, &tcOperatorPanel::signInByHand);
    connect(idEdit, &QLineEdit::returnPressed, this, &tcOperatorPanel::signInByHand);
    connect(debugMode, &QCheckBox::toggled, this, &tcOperatorPanel::updateHandSignIn);
    connect(session, &tcOperatorSession::signedIn, this, &tcOperatorPanel::showOperator);
    connect(session, &tcOperatorSession::signedOut, this, &tcOperatorPanel::showOperator);
    // Sets the label and the enabled state for the session's initial state, before any signal has
    // fired.
    showOperator();
    updateHandSignIn();
}

tcOperatorPanel::~tcOperatorPanel() = default;

bool tcOperatorPanel::requiresOperator()
{
    return setting(tnSettingsKeys::cRequireOperatorKey).toBool();
}

qint64 tcOperatorPanel::idleLimitMs()
{
    bool ok = false;
    const double minutes = setting(tnSettingsKeys::cOperatorIdleMinutesKey).toDouble(&ok);
    // The !(minutes > 0) test also rejects NaN. A missing, non-numeric, zero or negative value
    // means no idle sign-out. For example, "1.5" gives 90000 ms.
    if (!ok || !(minutes > 0))
        return 0;
    return qint64(qMin(minutes, cMaxIdleMinutes) * cMsPerMinute);
}

bool tcOperatorPanel::allowsRun() const
{
    // Nothing is shown when a run is allowed; the warning appears only when a run is refused.
    if (session->isSignedIn() || !requiresOperator())
        return true;
    tnSystem::warning(cNoOperator);
    return false;
}

void tcOperatorPanel::takeBadge(const QString& id)
{
    // The running test's record names who started it.
    if (panel->isRunning()) {
        tnSystem::warning(cBadgeDuringRun);
        return;
    }
    // The limit is re-read before signIn so that a changed setting applies to this session. signIn
    // then restarts the count.
    session->setIdleLimitMs(idleLimitMs());
    session->signIn(id);
}

void tcOperatorPanel::refuseBadge(const QString& text)
{
    // A rejected badge still counts as activity and restarts the idle count.
    noteScan();
    tnSystem::warning(QString(cBadBadge).arg(cIdRule, visibleText(text)));
}

void tcOperatorPanel::signInByHand()
{
    // This test checks the session's run flag, set by tcRunHold, rather than panel->isRunning.
    if (!debugMode->isChecked() || session->isRunning())
        return;
    const QString id = idEdit->text();
    session->setIdleLimitMs(idleLimitMs());
    // A refused id stays in the field so it can be corrected. The field is cleared only after a
    // successful sign-in.
    if (!session->signIn(id)) {
        tnSystem::warning(QString(cBadTypedId).arg(cIdRule, visibleText(id)));
        return;
    }
    idEdit->clear();
}

void tcOperatorPanel::noteScan()
{
    // setIdleLimitMs restarts the idle count, so any scan keeps the signed-in operator from being
    // signed out.
    session->setIdleLimitMs(idleLimitMs());
}

void tcOperatorPanel::setRunning(bool running)
{
    // At the end of a run the limit is re-read. setRunning then restarts the count from zero.
    if (!running)
        session->setIdleLimitMs(idleLimitMs());
    session->setRunning(running);
    updateHandSignIn();
}

void tcOperatorPanel::showOperator()
{
    label->setText(session->isSignedIn() ? QString(cOperatorText).arg(session->operatorId()) : QString(cNobodyText));
}

void tcOperatorPanel::updateHandSignIn()
{
    const bool enabled = debugMode->isChecked() && !session->isRunning();
    idEdit->setEnabled(enabled);
    signInButton->setEnabled(enabled);
}

// The hold lasts for the object's scope, so the running state is cleared on every way out of the
// run, including an early return.
tcOperatorPanel::tcRunHold::tcRunHold(tcOperatorPanel& panel) : owner(panel)
{
    owner.setRunning(true);
}

tcOperatorPanel::tcRunHold::~tcRunHold()
{
    owner.setRunning(false);
}
