#include "tcoperatorbox.h"
#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

tcOperatorBox::tcOperatorBox(const QWidget* aPanel, QWidget* parent) : QMessageBox(parent), panel(aPanel)
{
}

QPoint tcOperatorBox::centredPlace(const QRect& over, const QSize& size, const QRect& screen)
{
    QRect place(QPoint(), size);
    place.moveCenter(over.center());
    if (screen.isValid()) {
        // The top left corner wins when the box is larger than the screen:
        // the title and the text stay in sight.
        place.moveLeft(qMax(screen.left(), qMin(place.left(), screen.right() - place.width() + 1)));
        place.moveTop(qMax(screen.top(), qMin(place.top(), screen.bottom() - place.height() + 1)));
    }
    return place.topLeft();
}

void tcOperatorBox::showEvent(QShowEvent* event)
{
    // Before the box's own show, which sizes the box to its buttons.
    fitButtons();
    QMessageBox::showEvent(event);
    // After it: the size is known, and Qt's own placement is overruled.
    placeOverPanel();
    // A box shown again (a cancel not confirmed) would keep the focus on the
    // button last pressed, and a focused button takes Return: Return would
    // then cancel again instead of giving the default answer.
    if (QPushButton* button = defaultButton())
        button->setFocus();
}

void tcOperatorBox::fitButtons()
{
    for (QAbstractButton* button : buttons()) {
        button->setMinimumSize(button->minimumSize().expandedTo(QSize(cButtonMinWidth, cButtonMinHeight)));
        // A key goes to the focused button before the box: its repeats are
        // dropped there.
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
}

const QWidget* tcOperatorBox::panelWindow() const
{
    // A floating dock closed by the operator is no place: the window under it is.
    const QWidget* window = panel ? panel->window() : nullptr;
    while (window && !window->isVisible())
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

void tcOperatorBox::placeOverPanel()
{
    const QWidget* window = panelWindow();
    if (!window)
        return;
    // Inner geometries on both sides: the box's frame is not known before it
    // is mapped, and a frame like the window's moves both centres alike.
    const QScreen* screen = window->screen();
    const QPoint place = centredPlace(window->geometry(), size(), screen ? screen->availableGeometry() : QRect());
    setGeometry(QRect(place, size()));
    // The window system's side of the same: a window manager that places a
    // dialog itself puts it over the window it belongs to, and keeps it
    // above that window. The widget keeps its own parent (or none).
    if (windowHandle() && window->windowHandle())
        windowHandle()->setTransientParent(window->windowHandle());
}

void tcOperatorBox::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plainKey && event->key() == cNoKey && button(No)) {
        button(No)->click();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

bool tcOperatorBox::eventFilter(QObject* watched, QEvent* event)
{
    // A key held down answers this box only; its repeats would answer the
    // box that comes next.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return true;
    return QMessageBox::eventFilter(watched, event);
}
