#include "window/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "window/controls.h"

namespace {

// Qt exposes a QFrame, and so a TPanel, as a frame: to a screen reader a
// window of its own, inactive, whose focus events it drops. A panel is a
// named group of controls inside the window; the form is the window.
QAccessibleInterface* PanelsAndForms(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (className == QLatin1String(TPanel::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    if (className == QLatin1String(TForm::staticMetaObject.className()) && widget->isWindow()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    QAccessible::installFactory(PanelsAndForms);
}
