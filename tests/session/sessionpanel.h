#pragma once
// Shared set-up of the session suites: the panel's widgets by their form
// names and a session that passes every pre-run check.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QWidget>

namespace session {

inline const QString cMainBoardSerialBox = "mainBoardSnSpinBox";
inline const QString cDaughterCardSerialBox = "daughterCardSnSpinBox";
inline const QString cDeviceSerialBox = "serialNumSpinBox";
inline const QString cMainBoardCountBox = "mainBoardInsertionsSpinBox";
inline const QString cDaughterCardCountBox = "daughterCardInsertionsSpinBox";

inline QSpinBox* spinBox(QWidget* panel, const QString& name) { return panel->findChild<QSpinBox*>(name); }
inline QLineEdit* lineEdit(QWidget* panel, const QString& name) { return panel->findChild<QLineEdit*>(name); }
inline QComboBox* portBox(QWidget* panel) { return panel->findChild<QComboBox*>("serialPortComboBox"); }

// Adds a port to the panel's list and selects it, as the operator would.
inline void selectPort(QWidget* panel, const QString& port)
{
    QComboBox* box = portBox(panel);
    if (box->findText(port) < 0)
        box->addItem(port);
    box->setCurrentText(port);
}

// A session that passes every check: catalogue device, fresh fixture boards.
inline void fillValidSession(QWidget* panel, const QString& logDir, const QString& port)
{
    spinBox(panel, cMainBoardSerialBox)->setValue(1234);
    lineEdit(panel, "mainBoardPnLineEdit")->setText("80-004420");
    spinBox(panel, cDaughterCardSerialBox)->setValue(77);
    lineEdit(panel, "daughterCardPnLineEdit")->setText("80-004430");
    lineEdit(panel, "workOrderLineEdit")->setText("12-34-56");
    spinBox(panel, cDeviceSerialBox)->setValue(4321);
    lineEdit(panel, "partNumLineEdit")->setText("80-004410");
    lineEdit(panel, "logPathLineEdit")->setText(logDir);
    selectPort(panel, port);
}

} // namespace session
