#pragma once
// A data root (and so an SDK cache folder) of a test's own, so that a test sees no file of an
// earlier test also when the whole suite runs in one process: ScopedDataRoot for one scope,
// FreshDataRoot as a fixture. The SDK's current session is cleared as well.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "betasdk/TFAirTrafficController.h"
#include "platform/foundation/Paths.h"

class ScopedDataRoot {
public:
    ScopedDataRoot() {
        const char* outer = std::getenv("MYVELTORA_HOME");
        if (outer) outer_ = outer;
        std::string pattern =
            ((outer ? std::filesystem::path(outer) : std::filesystem::temp_directory_path()) / "root-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary data root");
        root_ = pattern;
        // Under the lock the SDK's network thread reads the root with (its re-send timer).
        mv::setEnvironmentVariable("MYVELTORA_HOME", root_.string());
        mv::betasdk::TFAirTrafficController::setCurrentSessionId(std::nullopt);
    }
    ~ScopedDataRoot() {
        mv::setEnvironmentVariable("MYVELTORA_HOME", outer_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScopedDataRoot(const ScopedDataRoot&) = delete;
    ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;
    const std::filesystem::path& path() const { return root_; }

private:
    std::optional<std::string> outer_;
    std::filesystem::path root_;
};

class FreshDataRoot : public ::testing::Test {
protected:
    void SetUp() override { root_.emplace(); }
    void TearDown() override { root_.reset(); }
    const std::filesystem::path& root() const { return root_->path(); }

private:
    std::optional<ScopedDataRoot> root_;
};
