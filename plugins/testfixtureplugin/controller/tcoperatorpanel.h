#pragma once
#include "tcoperatorsession.h"
#include <QObject>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class tcBarcodeGrabber;
class tcTestFixtureControlWidget;

// The panel's operator sign-in: who is signed in (a line in the panel), a
// badge scan signs in, a hand-typed id in debug mode only, the check that
// lets a run start, and the sign-out after idle time. Settings are read
// when they are needed, so a change applies without a restart.
class tcOperatorPanel : public QObject
{
    Q_OBJECT
public:
    // Puts its widgets at the top of `column`; `debugMode` is the panel's
    // "Debug mode" box.
    tcOperatorPanel(tcTestFixtureControlWidget* panel, QBoxLayout* column, tcBarcodeGrabber* grabber,
                    QCheckBox* debugMode);
    ~tcOperatorPanel() override;

    QString operatorId() const { return session->operatorId(); }
    tcOperatorSession* operatorSession() const { return session; }

    // False, the operator told why, when the station requires a signed-in
    // operator and nobody is.
    bool allowsRun() const;

    // For the length of a run: no idle sign-out, no hand sign-in.
    class tcRunHold
    {
    public:
        explicit tcRunHold(tcOperatorPanel& panel);
        ~tcRunHold();
        tcRunHold(const tcRunHold&) = delete;
        tcRunHold& operator=(const tcRunHold&) = delete;

    private:
        tcOperatorPanel& owner;
    };

    static bool requiresOperator();
    // The idle limit as set, in milliseconds; 0 never.
    static qint64 idleLimitMs();

private:
    void takeBadge(const QString& id);
    void refuseBadge(const QString& text);
    void signInByHand();
    void noteScan();
    void setRunning(bool running);
    void showOperator();
    void updateHandSignIn();

    tcTestFixtureControlWidget* panel;
    QCheckBox* debugMode;
    tcOperatorSession* session;
    QLabel* label;
    QLineEdit* idEdit;
    QPushButton* signInButton;
};
