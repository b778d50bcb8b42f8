#pragma once
#include <QDialog>

class QListWidgetItem;
namespace Ui { class tcCancelReasonDialog; }

// Asks why a run is cancelled; the answer is one coded line in `reason`.
class tcCancelReasonDialog : public QDialog
{
    Q_OBJECT
public:
    explicit tcCancelReasonDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~tcCancelReasonDialog() override;

    QString reason;

private slots:
    void reasonChanged(QListWidgetItem* current);
    void acceptReason();

private:
    Ui::tcCancelReasonDialog* ui;
    QListWidgetItem* didNotBootItem;
    QListWidgetItem* didNotPowerOnItem;
    QListWidgetItem* customItem;
};
