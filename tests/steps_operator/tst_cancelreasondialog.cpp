// The cancel reason dialog: the states of its line edit and OK button and
// the coded reason each choice gives.
#include "dialogs/tccancelreasondialog.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

// Each test gets a new dialog from init and loses it in cleanup, so the line edit's text, the
// current item and the dialog's result never carry from one test to the next.
class tst_CancelReasonDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensOnCustomWithOkDisabled();
    void formAndTitle();
    void okFollowsTextAndChoice();
    void reasons_data();
    void reasons();
    void escapeGivesEmptyReason();
    void returnKeyFollowsOkButton();
    void customTextKeptWhileFixedReasonChosen();

private:
    void choose(const QString& item);
    // The three lookups search by object name on every call, so a renamed widget makes them return
    // null and the test fails on its first use.
    QListWidget* list() const { return dialog->findChild<QListWidget*>("reasonListWidget"); }
    QLineEdit* edit() const { return dialog->findChild<QLineEdit*>("customReasonLineEdit"); }
    QPushButton* ok() const { return dialog->findChild<QPushButton*>("okPushButton"); }

    // The dialog is a child of parent, so resetting parent in cleanup deletes the dialog too;
    // dialog itself owns nothing.
    std::unique_ptr<QWidget> parent;
    tcCancelReasonDialog* dialog = nullptr;
};

void tst_CancelReasonDialog::init()
{
    // As the run engine makes it: a fixed-size window with no close button.
    parent = std::make_unique<QWidget>();
    dialog = new tcCancelReasonDialog(parent.get(), Qt::Window | Qt::MSWindowsFixedSizeDialogHint
                                                        | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog->show();
    // Focus and key tests need the window exposed and active first; otherwise edit()->hasFocus()
    // and the key clicks would reach no focused widget.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
}

void tst_CancelReasonDialog::cleanup()
{
    parent.reset();
    // Cleared so that nothing reaches the dialog that parent.reset() has just deleted.
    dialog = nullptr;
}

void tst_CancelReasonDialog::choose(const QString& item)
{
    // Exact match with a count of one, so a renamed or repeated item stops the test here instead
    // of choosing another row.
    const QList<QListWidgetItem*> found = list()->findItems(item, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list()->setCurrentItem(found.first());
}

void tst_CancelReasonDialog::opensOnCustomWithOkDisabled()
{
    QVERIFY(list()->currentItem());
    QCOMPARE(list()->currentItem()->text(), QString("Custom..."));
    QVERIFY(edit()->isEnabled());
    // QTRY_VERIFY waits, because focus reaches the edit only after the window's activation has
    // gone through the event loop.
    QTRY_VERIFY(edit()->hasFocus());
    QVERIFY(!ok()->isEnabled());
    // The reason stays empty until OK accepts the dialog.
    QVERIFY(dialog->reason.isEmpty());
}

void tst_CancelReasonDialog::formAndTitle()
{
    QCOMPARE(dialog->windowTitle(), QString("Cancellation Reason"));
    QCOMPARE(dialog->objectName(), QString("tcCancelReasonDialog"));
    QStringList items;
    for (int i = 0; i < list()->count(); ++i)
        items << list()->item(i)->text();
    QCOMPARE(items, (QStringList{"Did not boot", "Did not power on", "Custom..."}));
    auto* label = dialog->findChild<QLabel*>("label");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Why are you cancelling the test?"));
    QCOMPARE(ok()->text(), QString("OK"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
}

void tst_CancelReasonDialog::okFollowsTextAndChoice()
{
    // keyClicks types through key events, so the edit's text-change handling runs; clearing the
    // text turns OK off again.
    QTest::keyClicks(edit(), "x");
    QVERIFY(ok()->isEnabled());
    edit()->clear();
    QVERIFY(!ok()->isEnabled());

    choose("Did not boot");
    QVERIFY(!edit()->isEnabled());
    QVERIFY(ok()->isEnabled());

    choose("Custom...");
    QVERIFY(edit()->isEnabled());
    QVERIFY(!ok()->isEnabled());

    // A fixed reason enables OK whatever the line edit holds.
    choose("Did not power on");
    QVERIFY(ok()->isEnabled());
}

void tst_CancelReasonDialog::reasons_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    // Columns: the item chosen, the text typed before choosing it (empty means nothing is typed)
    // and the expected reason. Custom text is kept as typed: "  two  blanks " gives "ERR0-2" plus
    // one space plus the text unchanged, "ERR0-2   two  blanks ".
    QTest::newRow("did not boot") << "Did not boot" << QString() << "ERR0-3 Did not boot";
    QTest::newRow("did not power on") << "Did not power on" << QString() << "ERR0-4 Did not power on";
    QTest::newRow("custom") << "Custom..." << "Fixture jammed" << "ERR0-2 Fixture jammed";
    QTest::newRow("custom kept as typed") << "Custom..." << "  two  blanks " << "ERR0-2   two  blanks ";
    QTest::newRow("custom blanks only") << "Custom..." << "   " << "ERR0-2    ";
    QTest::newRow("typed text ignored for a fixed reason") << "Did not boot" << "ignored" << "ERR0-3 Did not boot";
}

void tst_CancelReasonDialog::reasons()
{
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    // Typing comes first, while "Custom..." is current and the edit is enabled; in the "ignored"
    // row a fixed reason is chosen only after the text is typed.
    if (!typed.isEmpty())
        QTest::keyClicks(edit(), typed);
    choose(item);
    QVERIFY(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->reason, reason);
}

void tst_CancelReasonDialog::escapeGivesEmptyReason()
{
    choose("Did not boot");
    // Escape rejects even after a fixed reason has enabled OK, and no reason is set.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(dialog->reason.isEmpty());
}

// Return must not slip past a disabled OK with an empty custom reason.
void tst_CancelReasonDialog::returnKeyFollowsOkButton()
{
    QTest::keyClick(edit(), Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->reason.isEmpty());
    QTest::keyClicks(edit(), "Jig loose");
    QTest::keyClick(edit(), Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->reason, QString("ERR0-2 Jig loose"));
}

void tst_CancelReasonDialog::customTextKeptWhileFixedReasonChosen()
{
    QTest::keyClicks(edit(), "Cable");
    choose("Did not power on");
    QCOMPARE(edit()->text(), QString("Cable"));
    choose("Custom...");
    QCOMPARE(edit()->text(), QString("Cable"));
    // OK is on again because the text kept while the fixed reason was chosen is not empty.
    QVERIFY(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    QCOMPARE(dialog->reason, QString("ERR0-2 Cable"));
}

QTEST_MAIN(tst_CancelReasonDialog)
#include "tst_cancelreasondialog.moc"
