// The yardstick for keycheck's start-up time and memory: plain Qt showing
// what keycheck's window shows, with none of keycheck's code. The same
// widgets in the same places: a window of 515 by 435 in 8-point Sans Serif,
// three raised panels, the first with its caption, a button, and three
// views that wrap at word boundaries, each holding its one line of text,
// the focus on the button.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace {

QFrame* Panel(QWidget* parent, const QRect& place)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(place);
    return panel;
}

void View(QWidget* parent, const QRect& place, const QString& text)
{
    auto* view = new QPlainTextEdit(text, parent);
    view->setGeometry(place);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.setFont(QFont(QStringLiteral("Sans Serif"), 8));
    window.setGeometry(419, 416, 515, 435);

    QFrame* top = Panel(&window, QRect(0, 0, 515, 81));
    auto* caption = new QLabel(QStringLiteral("Panel1"), top);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(top->contentsRect());
    auto* button = new QPushButton(QStringLiteral("Load"), top);
    button->setGeometry(16, 16, 75, 25);

    View(Panel(&window, QRect(0, 81, 265, 354)), QRect(1, 1, 263, 352), QStringLiteral("Memo2"));
    QFrame* right = Panel(&window, QRect(265, 81, 250, 354));
    View(right, QRect(1, 1, 135, 352), QStringLiteral("Memo1"));
    View(right, QRect(136, 1, 113, 352), QStringLiteral("Memo3"));

    window.show();
    button->setFocus();
    return application.exec();
}
