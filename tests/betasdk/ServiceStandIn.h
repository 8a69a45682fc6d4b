#pragma once
// Runs the beta-testing service's stand-in (standins/trialframe_service.py) for one test: its
// ports, its knobs file, the requests it logged, and the throw-away CA its TLS certificate comes
// from, which the fixture adds to Qt's default TLS configuration (only the tests trust it).

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "betasdk/JXObject.h"

class ServiceStandIn {
public:
    explicit ServiceStandIn(const std::filesystem::path& workdir);
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
    std::string httpsBase() const { return "https://127.0.0.1:" + std::to_string(httpsPort_); }
    // Sets MYVELTORA_SDK_URL to the TLS port; the destructor clears it.
    void becomeTheService() const;
    // Replaces the knobs with this JSON object text.
    void setKnobs(const std::string& json) const;
    // Every request logged so far, one dictionary each.
    std::vector<mv::betasdk::JXRef> requests() const;
    // Those of one endpoint ("tokens", "sessions", "answers").
    std::vector<mv::betasdk::JXRef> requests(const std::string& endpoint) const;

private:
    std::filesystem::path workdir_;
    pid_t pid_ = -1;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Members of the stand-in's logged values by key path ("body.events"); nullptr when absent.
mv::betasdk::JXRef member(const mv::betasdk::JXRef& object, const std::string& path);
std::string text(const mv::betasdk::JXRef& object);  // a string's text, else its description
