#pragma once
// The on-screen host of a window: a Qt window showing the window's tree at the screen's scale,
// turning the mouse into one touch and passing typed keys to the window.
#include <QRasterWindow>

namespace mv {

class UIWindow;

class WindowHost : public QRasterWindow {
public:
    explicit WindowHost(UIWindow& window);
    ~WindowHost() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UIWindow& window_;
};

}  // namespace mv
