// Debug mode and the locking of the panel around a run.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tcdebugpassword.h"
#include <QInputDialog>
#include <QMessageBox>

namespace {
const char* const cPasswordTitle = "Enter Password";
const char* const cPasswordLabel = "Debug mode password:";
const char* const cIncorrectTitle = "Incorrect Password";
const char* const cIncorrectText = "The password was incorrect. Debug mode will remain disabled.\n";

// Gives every widget in the list the same enabled state.
void setWidgetsEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}
} // namespace

// Unchecking needs no password and locks at once the session and device fields and both edit
// buttons; checking asks for the password and, when admitted, unlocks only the edit buttons, not
// the fields themselves.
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
                                          &accepted, tnDebugPassword::cDialogFlags);
    // A cancelled dialog never admits, whatever the stored password is.
    const bool admitted = accepted && tnDebugPassword::admits(typed);
    // Overwrites the typed text in this string once it has been checked.
    typed.fill(QChar());
    if (!admitted) {
        QMessageBox::warning(this, cIncorrectTitle, cIncorrectText, QMessageBox::Ok, QMessageBox::NoButton);
        // Leaves the box unchecked, so the panel never shows debug mode it did not grant.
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
    // The fields stay locked whether the controls are enabled or not; only the edit buttons open
    // them again.
    setSessionFieldsEnabled(false);
    setDeviceFieldsEnabled(false);
    setWidgetsEnabled({ui->browsePushButton, ui->logPathLineEdit, ui->serialRescanButton, ui->serialPortComboBox},
                      enabled);
    // The edit buttons come back only when the controls are enabled and debug mode was already
    // admitted; during a run both are false, so they stay locked.
    const bool editable = enabled && ui->debugModeCheckBox->isChecked();
    setWidgetsEnabled({ui->sessionEditPushButton, ui->deviceEditPushButton}, editable);
    ui->debugModeCheckBox->setEnabled(enabled);
}
