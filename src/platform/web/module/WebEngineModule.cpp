// The module "web": the engine's pages, views and cookies behind the program's interface.
#include "platform/foundation/Module.h"
#include "platform/web/WebEngine.h"
#include "platform/web/module/WebCookieStore.h"
#include "platform/web/module/WebHost.h"
#include "platform/web/module/WebPage.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace mv {
namespace {

// The script's result as JavaScript writes it: numbers and booleans as text, strings as they
// are, anything else "".
std::string scriptAnswerText(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? "true" : "false";
        case QMetaType::Double: {
            // Integral numbers without a fraction, as JavaScript writes them.
            double d = v.toDouble();
            // Below 1e15 each whole double converts exactly to int64_t, so 3.0 answers "3" and
            // -0.0 answers "0". A fraction such as 2.5, a larger number, NaN or infinity goes on
            // to the next line, since casting those last ones to an integer would be undefined.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
            return QString::number(d, 'g', 17).toStdString();
        }
        case QMetaType::QString: return v.toString().toStdString();
        default:
            // Integer variants such as Int or LongLong are written here. Lists and maps are ruled
            // out by type, so an array or object answers "".
            if (v.canConvert<qlonglong>() && v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QVariantMap)
                return std::to_string(v.toLongLong());
            return {};
    }
}

// Joins one page to its optional view. The page works from construction on; the view exists only
// between a successful showOver and dropView, and calls that need it do nothing or answer zero
// without it.
class EnginePage final : public WebEnginePage {
public:
    explicit EnginePage(WebPageListener& listener) : listener_(&listener), page_(std::make_unique<WebPage>(listener)) {}
    // The listener is cut off first, so nothing the teardown sets off can reach it. The view goes
    // before the page it displays.
    ~EnginePage() override {
        page_->silence();
        host_.reset();
        page_.reset();
    }

    void silence() override {
        listener_ = nullptr;
        page_->silence();
    }
    void load(const QUrl& url) override { page_->load(url); }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }
    void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    QUrl url() const override { return page_->url(); }

    std::string evaluate(const std::string& script, double timeout) override {
        // The answer may come after the wait gave up: it then lands in the shared state, not on
        // the stack.
        struct Answer {
            bool done = false;
            QVariant value;
            QEventLoop loop;
        };
        auto answer = std::make_shared<Answer>();
        // The callback holds only a weak reference. Once evaluate has returned, the lock fails and
        // a late answer is dropped without touching the ended loop.
        std::weak_ptr<Answer> weak = answer;
        page_->runJavaScript(QString::fromStdString(script), [weak](const QVariant& value) {
            if (auto a = weak.lock()) {
                a->done = true;
                a->value = value;
                a->loop.quit();
            }
        });
        // If the answer came already during runJavaScript, its quit reached a loop not yet
        // running, and exec would then wait out the whole timeout.
        if (!answer->done) {
            // The loop is the timer's context, so a timer still pending when the answer is
            // released never fires. A timeout of 0.25 seconds gives 250 ms.
            QTimer::singleShot(int(std::lround(timeout * 1000)), &answer->loop, &QEventLoop::quit);
            answer->loop.exec();
        }
        return answer->done ? scriptAnswerText(answer->value) : std::string();
    }

    void measureWidth(std::function<void(double)> told) override {
        // Returns at once; `told` is called later from the engine's answer, with 0 for a page
        // without a root element.
        page_->runJavaScript("document.documentElement ? document.documentElement.scrollWidth : 0",
                             [told = std::move(told)](const QVariant& width) { told(width.toDouble()); });
    }

    void typeKey(int key, const std::string& text, unsigned modifiers) override {
        if (host_) host_->typeKey(key, QString::fromStdString(text), Qt::KeyboardModifiers(modifiers));
    }

    // False means no view could be made; the page goes on loading and running scripts without one.
    bool showOver(QWindow& window) override {
        host_ = WebHost::make(*page_, window);
        if (!host_) return false;
        // Capturing `this` is sound because host_, which holds the callback, is owned here. The
        // listener is checked at each call, since silence() may have cleared it meanwhile.
        host_->hostResized = [this] {
            if (listener_) listener_->hostResized();
        };
        return true;
    }
    void dropView() override { host_.reset(); }
    bool hasView() const override { return host_ != nullptr; }
    bool isViewShown() const override { return host_ && host_->isShown(); }
    void placeView(int x, int y, int width, int height, bool visible) override {
        if (host_) host_->place(QRect(x, y, width, height), visible);
    }
    std::array<int, 4> viewPlacement() const override {
        const QRect r = host_ ? host_->placement() : QRect();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    double zoom() const override { return host_ ? host_->zoom() : 0; }
    void setZoom(double zoom) override {
        if (host_) host_->setZoom(zoom);
    }

private:
    // Not owned; null once silence() has been called.
    WebPageListener* listener_;
    std::unique_ptr<WebPage> page_;
    std::unique_ptr<WebHost> host_;
};

class Engine final : public WebEngineModule {
public:
    std::unique_ptr<WebEnginePage> makePage(WebPageListener& listener) override {
        return std::make_unique<EnginePage>(listener);
    }
    void deleteCookiesForHost(const std::string& host) override { deleteFollowedCookiesForHost(host); }
    int cookieCountForHost(const std::string& host) override { return followedCookieCountForHost(host); }
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::WebEngineModule, mv::Engine)
