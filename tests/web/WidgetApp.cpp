// The engine's view is a widget: the web tests run in a widget application, made the way the
// engine asks (contexts shared) before anything touches Qt.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// Qt WebEngine's own code trips two checks of the sanitizers that are about its build, not ours:
// sized deletes of a class through a base of another size, and allocations it keeps until exit.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore\nleak:libQt6WebEngineWidgets\nleak:libnss3\nleak:libfontconfig\n";
}

namespace {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "mvtest";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

}  // namespace
