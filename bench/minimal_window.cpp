// One empty window and the message loop: the yardstick for keycheck's own
// start-up time and memory.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(515, 435);
    window.show();
    return application.exec();
}
