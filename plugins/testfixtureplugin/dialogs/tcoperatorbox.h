#pragma once
#include <QMessageBox>
#include <QPointer>

// A message box of a run, fit for an operator in gloves: it opens at one
// place, centred on the window that holds the panel (a box without a parent
// would otherwise go wherever the window system puts it) and belonging to
// that window for the window manager; its buttons are big enough for a
// gloved finger; and its answers need no mouse: Return answers the default
// button (each time the box is shown) and Escape the escape button, as in
// any box, and N answers No. A held key answers one box only, not the next
// one too. Keys reach it after the barcode grabber, so a scan answers none.
//
// It takes the parent its caller gives it, none for the steps' boxes: the
// box's owner is the step that shows it, not the window.
class tcOperatorBox : public QMessageBox
{
    Q_OBJECT
public:
    static constexpr int cButtonMinHeight = 48;
    static constexpr int cButtonMinWidth = 96;
    static constexpr Qt::Key cNoKey = Qt::Key_N;

    // `panel`: the panel whose window the box is centred on.
    explicit tcOperatorBox(const QWidget* panel, QWidget* parent = nullptr);

    // The top left corner of a box of `size` centred on `over`, kept inside
    // `screen` (a box over the screen's edge cannot be answered).
    static QPoint centredPlace(const QRect& over, const QSize& size, const QRect& screen);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitButtons();
    void placeOverPanel();
    // The shown window that holds the panel, null when there is none.
    const QWidget* panelWindow() const;

    QPointer<const QWidget> panel;
};
