#pragma once
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the real modal dialogs of a test from a queue of expectations, in
// order. A dialog is matched when its window title or its text contains the
// expectation's text. A dialog that is not expected is recorded and closed
// safely (Escape), so a test fails instead of hanging.
//
// It also installs the host's message hook: tnSystem warnings and critical
// messages are recorded (and answered Ok) instead of showing a box.
class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    using tAction = std::function<void(QWidget* dialog)>;

    explicit DialogAnswerer(QObject* parent = nullptr);
    ~DialogAnswerer() override;

    // A message box whose title or text contains `match`: press `button`.
    DialogAnswerer& button(const QString& match, QMessageBox::StandardButton button);
    // An input dialog: type `text`, then OK (or Cancel when `accept` is false).
    DialogAnswerer& input(const QString& match, const QString& text, bool accept = true);
    // The cancel reason dialog: choose the list item, type the custom text, OK.
    // When `flags` is given, it receives the window flags the dialog had.
    DialogAnswerer& cancelReason(const QString& item, const QString& customText = QString(),
                                 Qt::WindowFlags* flags = nullptr);
    // Anything else: run `action` on the dialog.
    DialogAnswerer& custom(const QString& match, tAction action);

    bool allAnswered() const { return queue.isEmpty(); }
    int pending() const { return queue.size(); }
    // Every dialog seen, as "title | text", in order.
    QStringList seen() const { return seenDialogs; }
    QStringList unexpected() const { return unexpectedDialogs; }
    // tnSystem messages, each as "warning: text" or "critical: text".
    QStringList systemMessages() const { return messages; }
    void clearSystemMessages() { messages.clear(); }

    static QString describe(QWidget* dialog);

private:
    struct tcExpectation
    {
        QString match;
        tAction action;
    };
    void poll();

    QList<tcExpectation> queue;
    QStringList seenDialogs;
    QStringList unexpectedDialogs;
    QStringList messages;
    QTimer timer;
    QWidget* lastHandled = nullptr;
};
