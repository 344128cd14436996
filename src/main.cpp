#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Scrivo");
    QMainWindow window;
    window.setWindowTitle("Scrivo");
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
