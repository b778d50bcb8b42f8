/*
 * Routes operator messages to an installed hook, whose return value becomes the answer, or else to
 * a modal critical or warning box parented to the active window. The hook sits in a function-local
 * static that both entry points share.
 */
#include "tnsystem.h"
#include <QApplication>
#include <QMessageBox>

namespace tnSystem {
namespace {
const char* const cCriticalTitle = "Error";
const char* const cWarningTitle = "Warning";

tMessageHook& hook()
{
    static tMessageHook h;
    return h;
}

int show(teMessageKind kind, const QString& text)
{
    if (hook())
        return hook()(kind, text);
    QWidget* parent = QApplication::activeWindow();
    return kind == eCritical ? QMessageBox::critical(parent, cCriticalTitle, text)
                             : QMessageBox::warning(parent, cWarningTitle, text);
}
} // namespace

int critical(const QString& text) { return show(eCritical, text); }

int warning(const QString& text) { return show(eWarning, text); }

void setMessageHook(tMessageHook h) { hook() = std::move(h); }

} // namespace tnSystem
