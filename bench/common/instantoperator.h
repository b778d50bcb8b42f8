#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>

class tcSimCamera;

// An operator who answers at once: every message box that shows is
// answered with its default button (a prompt's OK, a question's expected
// answer) on the dialog's first event-loop pass, and the camera is opened or
// closed first when the box asks for it.
class InstantOperator : public QObject
{
    Q_OBJECT
public:
    explicit InstantOperator(tcSimCamera* camera = nullptr, QObject* parent = nullptr);
    ~InstantOperator() override;

    int answered() const { return answers; }
    // Boxes without a default button: none in a healthy run.
    QStringList surprises() const { return unexpected; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QWidget* dialog);

    QPointer<tcSimCamera> camera;
    int answers = 0;
    QStringList unexpected;
};
