// The start-up race's peer: the least a Qt program does to show a window, a QGuiApplication with
// one QRasterWindow that fills itself with a colour.
//   minimal_qt_window [WIDTH HEIGHT]   the window's size (the benchmark gives the application's)
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdlib>

namespace {

class FilledWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 40, 40)); }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    FilledWindow window;
    const int width = argc == 3 ? std::atoi(argv[1]) : 0, height = argc == 3 ? std::atoi(argv[2]) : 0;
    window.resize(width > 0 && height > 0 ? QSize(width, height) : QSize(640, 920));
    window.show();
    return app.exec();
}
