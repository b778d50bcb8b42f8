#include "tccancelreasondialog.h"
#include "ui_tccancelreasondialog.h"

namespace {
struct tcReason
{
    const char* text;
    const char* code;
};
const tcReason cDidNotBoot = {QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Did not boot"), "ERR0-3"};
const tcReason cDidNotPowerOn = {QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Did not power on"), "ERR0-4"};
const tcReason cCustom = {QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Custom..."), "ERR0-2"};
const char* const cTitle = QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Cancellation Reason");

QString translated(const char* text) { return QCoreApplication::translate("tcCancelReasonDialog", text); }
} // namespace

tcCancelReasonDialog::tcCancelReasonDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags),
      ui(new Ui::tcCancelReasonDialog),
      didNotBootItem(new QListWidgetItem(translated(cDidNotBoot.text))),
      didNotPowerOnItem(new QListWidgetItem(translated(cDidNotPowerOn.text))),
      customItem(new QListWidgetItem(translated(cCustom.text)))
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
    ui->reasonListWidget->setCurrentItem(customItem);
}

tcCancelReasonDialog::~tcCancelReasonDialog()
{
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
    if (current == didNotBootItem)
        reason = QString(cDidNotBoot.code) + " " + current->text();
    else if (current == didNotPowerOnItem)
        reason = QString(cDidNotPowerOn.code) + " " + current->text();
    else if (current == customItem)
        reason = QString(cCustom.code) + " " + ui->customReasonLineEdit->text();
    accept();
}
