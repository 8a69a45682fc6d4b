#pragma once
// The engine's own view, a native child of the window's desktop window, standing over the
// web view's frame. Only a widget application (QApplication) can make one.
#include <QRect>
#include <QWindow>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineView;

namespace mv {

class WebHost {
public:
    // Null when the process has no widget application.
    static std::unique_ptr<WebHost> make(QWebEnginePage& page, QWindow& hostWindow);
    ~WebHost();

    void place(const QRect& pixels, bool visible);
    // Called when the host window changes size.
    std::function<void()> hostResized;
    QRect placement() const;
    bool isShown() const;
    double zoom() const;
    void setZoom(double zoom);
    // Pressed and released in the view, as the keyboard would.
    void typeKey(int key, const QString& text, Qt::KeyboardModifiers modifiers);

private:
    WebHost() = default;
    std::unique_ptr<QWebEngineView> view_;
};

}  // namespace mv
