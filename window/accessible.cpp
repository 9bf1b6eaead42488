#include "window/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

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

QString IconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("Error");
    case QMessageBox::Warning: return QStringLiteral("Warning");
    case QMessageBox::Information: return QStringLiteral("Information");
    case QMessageBox::Question: return QStringLiteral("Question");
    case QMessageBox::NoIcon: break;
    }
    return {};
}

// A box's icon says what kind of message it is, but Qt gives its image no
// name, so a screen reader says nothing of it. Named when the box shows,
// once its icon is settled.
class TIconNamer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
                    icon->setAccessibleName(IconName(box->icon()));
                }
            }
        }
        return false;
    }
};

} // namespace

void InstallAccessibility()
{
    QAccessible::installFactory(PanelsAndForms);
    QCoreApplication::instance()->installEventFilter(new TIconNamer(QCoreApplication::instance()));
}
