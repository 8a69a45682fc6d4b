#include "platform/web/WebEngine.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Module.h"
#include "platform/network/URLConnection.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <atomic>

// Qt's own modules set the context that all others share with this call of Qt GUI.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace mv {
namespace {

std::atomic<WebEngineModule*> opened{nullptr};

// The engine draws in contexts shared with the application's. Made here, when the first web
// view needs the engine, rather than by the application object at start-up: a program that shows
// no page loads no OpenGL at all. It must exist before the engine's library is loaded, which
// checks for it then.
void shareDrawingContexts() {
    if (QOpenGLContext::globalShareContext()) return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    // Let go while the display connection still stands, as the application object does with its
    // own.
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

// A page where the engine cannot be opened: every load fails, in words, a moment later (as a
// real page tells its failures).
class UnavailablePage final : public WebEnginePage {
public:
    explicit UnavailablePage(WebPageListener& listener) : listener_(&listener) {}
    void silence() override { listener_ = nullptr; }
    void load(const QUrl& url) override {
        url_ = url;
        std::weak_ptr<bool> alive = alive_;
        DispatchQueue::main()->async([this, alive] {
            if (alive.expired() || !listener_) return;
            listener_->pageFailed(kURLErrorUnknown, "Web pages cannot be shown: a part of the program could not be opened.");
        });
    }
    void stop() override {}
    void reload() override { load(url_); }
    QUrl url() const override { return url_; }
    std::string evaluate(const std::string&, double) override { return {}; }
    void measureWidth(std::function<void(double)>) override {}
    void typeKey(int, const std::string&, unsigned) override {}
    bool showOver(QWindow&) override { return false; }
    void dropView() override {}
    bool hasView() const override { return false; }
    bool isViewShown() const override { return false; }
    void placeView(int, int, int, int, bool) override {}
    std::array<int, 4> viewPlacement() const override { return {}; }
    double zoom() const override { return 1; }
    void setZoom(double) override {}

private:
    WebPageListener* listener_;
    QUrl url_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class UnavailableEngine final : public WebEngineModule {
public:
    std::unique_ptr<WebEnginePage> makePage(WebPageListener& listener) override {
        return std::make_unique<UnavailablePage>(listener);
    }
    void deleteCookiesForHost(const std::string&) override {}
    int cookieCountForHost(const std::string&) override { return 0; }
};

}  // namespace

WebEngineModule& webEngine() {
    static WebEngineModule& engine = [&]() -> WebEngineModule& {
        shareDrawingContexts();
        if (auto* module = openModule<WebEngineModule>("web")) {
            opened = module;
            return *module;
        }
        return *new UnavailableEngine;  // lives with the process, as a module does
    }();
    return engine;
}

WebEngineModule* openedWebEngine() { return opened; }

}  // namespace mv
