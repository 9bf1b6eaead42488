#include "window/application.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdlib>

#include "window/accessible.h"
#include "window/color_scheme.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/error_box.h"
#include "window/freed_memory.h"
#include "window/keycheck-64.xpm"
#include "window/keycheck.xpm"
#include "window/qt_messages.h"
#include "window/session_bus.h"
#include "window/settings.h"
#include "window/title.h"
#include "window/translations.h"
#include "window/x11_options.h"

TApplication* Application = nullptr;

namespace {

int& BeforeQtStarts(int& argc, char** argv)
{
    UseOnlyTheDesktopsBus();
    GiveX11OptionsTheirMeaning(argc, argv);
    HoldQtMessages();
    KeepNoSettings();
    GiveLargeBlocksBack();
    return argc;
}

// The first form made is the main window; the boxes are its dialogs.
QWidget* MainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm*>(window) != nullptr && !window->isHidden()) return window;
    }
    return nullptr;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeQtStarts(argc, argv), argv), title_(ApplicationTitle(applicationFilePath()))
{
    PassOnHeldMessages();
    Application = this;
    // Built from pixel data in the program: reading an image file, even one
    // named as PNG, has Qt load every image format plugin to ask each of them.
    // The larger one is for a title bar drawn at twice the scale.
    QIcon icon(QPixmap::fromImage(QImage(keycheck_xpm)));
    icon.addPixmap(QPixmap::fromImage(QImage(keycheck_64_xpm)));
    setWindowIcon(icon);
    TranslateQtTexts(*this);
    InstallAccessibility();
    FollowDesktopColorScheme();
}

TApplication::~TApplication()
{
    Application = nullptr;
}

void TApplication::ShowException(const std::exception& error)
{
    ShowErrorBox(MainWindow(), title_, error);
}

void TApplication::ShowMessage(const QString& text)
{
    ShowBox(MainWindow(), title_, text, QMessageBox::NoIcon);
}

int TApplication::ShowStartupError(const std::exception& error)
{
    ShowStartupErrorBox(MainWindow(), error);
    return EXIT_FAILURE;
}
