// keycheck: the key check and slot analysis in a window.
#include "window/Unit1.h"
#include "window/application.h"

int main(int /*argc*/, char* argv[])
{
    TApplication application(argv[0]);
    try {
        TForm1 Form1;
        Form1.show();
        return application.exec();
    } catch (const std::exception& error) {
        return application.ShowStartupError(error);
    }
}
