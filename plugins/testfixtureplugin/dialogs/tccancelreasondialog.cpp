/*
 * Offers two fixed cancellation reasons and a custom one in a list, and on OK turns the chosen
 * item into one coded line in `reason`. Choosing the custom item enables its line edit, and OK
 * then needs non-empty text; a fixed item enables OK at once.
 */
#include "tccancelreasondialog.h"
#include "ui_tccancelreasondialog.h"
#include "errorcodes.h"

namespace {
const char* const cCustomText = QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Custom...");
const char* const cTitle = QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Cancellation Reason");

// Uses the same context as the table's cancel texts, so those texts are translated here too.
QString translated(const char* text) { return QCoreApplication::translate("tcCancelReasonDialog", text); }
// A fixed reason's list text is its message in the error-code table.
QString reasonText(teErrorCode code) { return translated(errorCodeTable.at(code).text); }
// The reason recorded: the code, a blank, then the text.
QString reasonLine(teErrorCode code, const QString& text) { return errorCode(code) + QLatin1Char(' ') + text; }
} // namespace

tcCancelReasonDialog::tcCancelReasonDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags),
      ui(new Ui::tcCancelReasonDialog),
      didNotBootItem(new QListWidgetItem(reasonText(eDidNotBootCancel))),
      didNotPowerOnItem(new QListWidgetItem(reasonText(eDidNotPowerOnCancel))),
      customItem(new QListWidgetItem(translated(cCustomText)))
{
    ui->setupUi(this);
    setWindowTitle(translated(cTitle));

    connect(ui->okPushButton, &QPushButton::clicked, this, &tcCancelReasonDialog::acceptReason);
    connect(ui->reasonListWidget, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { reasonChanged(current); });
    connect(ui->customReasonLineEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { ui->okPushButton->setEnabled(!text.isEmpty()); });

    ui->reasonListWidget->addItem(didNotBootItem);
    ui->reasonListWidget->addItem(didNotPowerOnItem);
    ui->reasonListWidget->addItem(customItem);
    // Made current after the connections, so reasonChanged sets the opening state: the line edit
    // is enabled and focused, and OK is off while the text is empty.
    ui->reasonListWidget->setCurrentItem(customItem);
}

tcCancelReasonDialog::~tcCancelReasonDialog()
{
    // The list items belong to the list widget after addItem, so only ui is deleted here.
    delete ui;
}

void tcCancelReasonDialog::reasonChanged(QListWidgetItem* current)
{
    const bool custom = current == customItem;
    ui->customReasonLineEdit->setEnabled(custom);
    if (custom)
        ui->customReasonLineEdit->setFocus();
    ui->okPushButton->setEnabled(!custom || !ui->customReasonLineEdit->text().isEmpty());
}

void tcCancelReasonDialog::acceptReason()
{
    QListWidgetItem* current = ui->reasonListWidget->currentItem();
    // A fixed item records its shown text, for example "ERR0-3 Did not boot" when untranslated.
    // With no current item, `reason` keeps its value and the dialog still accepts.
    if (current == didNotBootItem)
        reason = reasonLine(eDidNotBootCancel, current->text());
    else if (current == didNotPowerOnItem)
        reason = reasonLine(eDidNotPowerOnCancel, current->text());
    else if (current == customItem)
        reason = reasonLine(eCustomCancel, ui->customReasonLineEdit->text());
    accept();
}
