// The limit the program's start-up is measured against: a bare Qt main window,
// built like the program (same compiler, flags and Qt), doing nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 740);
    window.show();
    return app.exec();
}
