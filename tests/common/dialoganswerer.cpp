/*
 * Answers modal dialogs during a test by polling: a 15 ms timer calls poll, which takes the active
 * modal widget, describes it as "title | text", records it and compares it with the head of the
 * expectation queue. A match removes that expectation and runs its action on the dialog; anything
 * else is recorded as unexpected and closed, and too many of those abort the run. The answer
 * helpers only build actions and queue them through custom, so expectations must be queued in the
 * order the dialogs will appear. Construction also routes tnSystem messages into a list until
 * destruction replaces the hook.
 */
#include "dialoganswerer.h"
#include "tnsystem.h"
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {
// Milliseconds between checks for a new modal dialog.
constexpr int cPollMs = 15;
// A step that asks again after each refusal (a prompt whose Escape leads to
// "cancel?" and back) would loop until the suite's time-out; this many
// unexpected dialogs end the test at once, naming the last ones.
constexpr int cMaxUnexpected = 50;
// How many of the latest unexpected dialogs the fatal message lists.
constexpr int cUnexpectedShown = 4;
} // namespace

DialogAnswerer::DialogAnswerer(QObject* parent) : QObject(parent)
{
    // While the answerer lives, each tnSystem message is added to the list instead of showing a
    // box, and is answered as if Ok were pressed.
    tnSystem::setMessageHook([this](tnSystem::teMessageKind kind, const QString& text) {
        messages << QString(kind == tnSystem::eCritical ? "critical: " : "warning: ") + text;
        return int(QMessageBox::Ok);
    });
    timer.setInterval(cPollMs);
    connect(&timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer.start();
}

DialogAnswerer::~DialogAnswerer()
{
    // Replacing the hook with an empty function stops it from capturing this destroyed object.
    tnSystem::setMessageHook({});
}

DialogAnswerer& DialogAnswerer::button(const QString& match, QMessageBox::StandardButton which)
{
    // Falls back to Escape when the dialog is not a message box or lacks that button, so a
    // mismatch still closes it.
    return custom(match, [which](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box && box->button(which))
            box->button(which)->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

DialogAnswerer& DialogAnswerer::input(const QString& match, const QString& text, bool accept)
{
    return custom(match, [text, accept](QWidget* dialog) {
        auto* in = qobject_cast<QInputDialog*>(dialog);
        if (!in) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // The text is set directly rather than typed, then the dialog is accepted or rejected
        // without clicking a button.
        in->setTextValue(text);
        if (accept)
            in->accept();
        else
            in->reject();
    });
}

DialogAnswerer& DialogAnswerer::cancelReason(const QString& item, const QString& customText, Qt::WindowFlags* flags)
{
    // The dialog's title or text must contain "Cancellation Reason" to match.
    return custom("Cancellation Reason", [item, customText, flags](QWidget* dialog) {
        if (flags)
            *flags = dialog->windowFlags();
        // The widgets are found by object name; if any is missing, the dialog is escaped instead
        // of answered.
        auto* list = dialog->findChild<QListWidget*>("reasonListWidget");
        auto* edit = dialog->findChild<QLineEdit*>("customReasonLineEdit");
        auto* ok = dialog->findChild<QPushButton*>("okPushButton");
        if (!list || !edit || !ok) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        const QList<QListWidgetItem*> found = list->findItems(item, Qt::MatchExactly);
        // An item not found exactly leaves the list's current selection as it was.
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
        // A null customText, the default, skips typing; keyClicks types through key events, as a
        // user would.
        if (!customText.isNull())
            QTest::keyClicks(edit, customText);
        ok->click();
    });
}

DialogAnswerer& DialogAnswerer::custom(const QString& match, tAction action)
{
    // Every answer helper ends here, and expectations are served strictly in the order they were
    // queued.
    queue.append({match, std::move(action)});
    return *this;
}

QString DialogAnswerer::describe(QWidget* dialog)
{
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        text = box->text();
    else if (auto* in = qobject_cast<QInputDialog*>(dialog))
        text = in->labelText();
    // Dialogs other than message and input boxes are described by title only, as "title | ".
    return dialog->windowTitle() + " | " + text;
}

void DialogAnswerer::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    // A dialog already answered is skipped while it stays the active modal widget, so each showing
    // is answered once.
    if (!dialog || !dialog->isVisible() || dialog == lastHandled)
        return;
    // Answer from a fresh event-loop pass, not from inside the timer slot
    // that may be running in the dialog's own nested loop.
    lastHandled = dialog;
    const QString description = describe(dialog);
    seenDialogs << description;
    // Only the head of the queue is tried; a dialog arriving out of order counts as unexpected and
    // the head keeps waiting for its own.
    if (!queue.isEmpty() && description.contains(queue.first().match)) {
        // The expectation leaves the queue before its action runs, so the queue is already
        // advanced while the action executes.
        const tAction action = queue.takeFirst().action;
        action(dialog);
    } else {
        unexpectedDialogs << description;
        // qFatal ends the whole process, so a looping prompt stops the run at once with the
        // expected match and the last four dialogs.
        if (unexpectedDialogs.size() >= cMaxUnexpected)
            qFatal("%d unexpected dialogs; expected next: \"%s\"; last: %s", int(unexpectedDialogs.size()),
                   qPrintable(queue.isEmpty() ? QString("nothing") : queue.first().match),
                   qPrintable(unexpectedDialogs.mid(unexpectedDialogs.size() - cUnexpectedShown).join(" ; ")));
        // A message box is closed with its escape button when it has one; any other QDialog is
        // rejected.
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton())
            box->escapeButton()->click();
        else if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    }
    // A dialog object may be shown again (a prompt asked twice); forget it
    // once it has closed.
    QTimer::singleShot(0, this, [this, dialog] {
        // The reset happens only if no other dialog has been handled in between.
        if (lastHandled == dialog)
            lastHandled = nullptr;
    });
}
