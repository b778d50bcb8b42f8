// Debug mode and the locking of the panel around a run.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include <QCryptographicHash>
#include <QDebug>
#include <QInputDialog>
#include <QMessageBox>
#include <QPasswordDigestor>

namespace {
const char* const cPasswordTitle = "Enter Password";
const char* const cPasswordLabel = "Debug mode password:";
const char* const cIncorrectTitle = "Incorrect Password";
const char* const cIncorrectText = "The password was incorrect. Debug mode will remain disabled.\n";
const Qt::WindowFlags cPasswordFlags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                     | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;

// The password is kept in the host's store as a salted PBKDF2-SHA256 hash,
// "pbkdf2-sha256$<iterations>$<salt, base 64>$<hash, base 64>", so that a site
// can change it and nobody can read it from the store or the program.
using namespace tnSettingsKeys;
const char* const cDefaultPasswordHash =
    "pbkdf2-sha256$100000$KRfi/PVr6WufGJK+kbXI7Q==$0uv66W14MQ2kyL2FGW9Jl2o11RPRWwTuxOlnYlm+xVw=";
const char* const cHashScheme = "pbkdf2-sha256";
const QChar cHashSeparator('$');
constexpr int cHashParts = 4;
// Bounds on a stored iteration count, so that a damaged store can neither
// make the check trivial nor freeze the panel.
constexpr int cMinIterations = 1000;
constexpr int cMaxIterations = 10000000;
constexpr int cMinHashBytes = 16;

struct tcPasswordHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parsePasswordHash(const QString& stored, tcPasswordHash& parsed)
{
    const QStringList parts = stored.split(cHashSeparator);
    if (parts.size() != cHashParts || parts.at(0) != cHashScheme)
        return false;
    bool ok = false;
    parsed.iterations = parts.at(1).toInt(&ok);
    parsed.salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    parsed.hash = QByteArray::fromBase64(parts.at(3).toLatin1());
    return ok && parsed.iterations >= cMinIterations && parsed.iterations <= cMaxIterations
        && !parsed.salt.isEmpty() && parsed.hash.size() >= cMinHashBytes;
}

// Takes the same time whatever the position of the first difference.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

bool isDebugPassword(const QString& typed)
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    const QString stored = store->value(cPasswordHashKey, cDefaultPasswordHash).toString();
    store->endGroup();

    tcPasswordHash expected;
    if (!parsePasswordHash(stored, expected)) {
        qWarning() << "The stored debug mode password hash is not usable; debug mode stays locked.";
        return false;
    }
    const QByteArray derived = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, typed.toUtf8(), expected.salt, expected.iterations, expected.hash.size());
    return equalInConstantTime(derived, expected.hash);
}

void setWidgetsEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}
} // namespace

void tcTestFixtureControlWidget::toggleDebugMode(bool checked)
{
    if (!checked) {
        setSessionFieldsEnabled(false);
        setDeviceFieldsEnabled(false);
        setWidgetsEnabled({ui->sessionEditPushButton, ui->deviceEditPushButton}, false);
        return;
    }

    bool accepted = false;
    QString typed = QInputDialog::getText(this, cPasswordTitle, cPasswordLabel, QLineEdit::Password, QString(),
                                          &accepted, cPasswordFlags);
    // A cancelled dialog never admits, whatever the stored password is.
    const bool admitted = accepted && isDebugPassword(typed);
    typed.fill(QChar());
    if (!admitted) {
        QMessageBox::warning(this, cIncorrectTitle, cIncorrectText, QMessageBox::Ok, QMessageBox::NoButton);
        ui->debugModeCheckBox->setChecked(false);
        return;
    }
    setWidgetsEnabled({ui->sessionEditPushButton, ui->deviceEditPushButton}, true);
}

void tcTestFixtureControlWidget::setSessionFieldsEnabled(bool enabled)
{
    setWidgetsEnabled({ui->mainBoardSnSpinBox, ui->mainBoardPnLineEdit, ui->daughterCardSnSpinBox,
                       ui->daughterCardPnLineEdit},
                      enabled);
}

void tcTestFixtureControlWidget::setDeviceFieldsEnabled(bool enabled)
{
    setWidgetsEnabled({ui->serialNumSpinBox, ui->partNumLineEdit, ui->revLineEdit}, enabled);
}

void tcTestFixtureControlWidget::setControlsEnabled(bool enabled)
{
    ui->workOrderLineEdit->setEnabled(enabled);
    setSessionFieldsEnabled(false);
    setDeviceFieldsEnabled(false);
    setWidgetsEnabled({ui->browsePushButton, ui->logPathLineEdit, ui->serialRescanButton, ui->serialPortComboBox},
                      enabled);
    const bool editable = enabled && ui->debugModeCheckBox->isChecked();
    setWidgetsEnabled({ui->sessionEditPushButton, ui->deviceEditPushButton}, editable);
    ui->debugModeCheckBox->setEnabled(enabled);
}
