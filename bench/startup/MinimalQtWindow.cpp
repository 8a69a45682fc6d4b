// The start-up race's peer: the least a Qt program does to show a window, a QGuiApplication with
// one QRasterWindow of the application's size that fills itself with a colour.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {

class FilledWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 40, 40)); }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    FilledWindow window;
    window.resize(640, 960);
    window.show();
    return app.exec();
}
