// `uiprobe scenario featured-colour --out DIR`: the featured-colour screen against a page server
// of the probe's own on 127.0.0.1 (a redirect to the page, which holds a frame and a link). It
// waits for the page and its frame, taps the link through the page and checks that the page
// stays. Where the window has no display the engine draws unseen: the pictures then show the
// screen around the page, and the page's text is printed instead.
#include "FeaturedColourScenario.h"

#include "LoopbackHttpServer.h"
#include "ScenarioSteps.h"
#include "browsing/MVColorYearViewController.h"
#include "platform/ui/controllers/NavigationController.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

bool check(bool ok, const char* what) {
    if (!ok) std::printf("step failed: %s\n", what);
    return ok;
}

test::HttpReply page(const test::HttpRequest& request) {
    test::HttpReply reply;
    if (request.target == "/annuhue") {
        reply.status = 302;
        reply.headers = {{"Location", "/annuhue/2026"}};
    } else if (request.target == "/annuhue/2026") {
        reply.body = "<html><head><title>Annuhue 2026</title><link rel=icon href='data:,'></head>"
                     "<body style='background:#2f6f8f;color:white;font:40px sans-serif'>"
                     "<p id=t>The colour of the year</p><iframe id=fr src='/frame'></iframe>"
                     "<p><a id=link href='/elsewhere' style='color:white'>elsewhere</a></p></body></html>";
    } else if (request.target == "/frame") {
        reply.body = "<html><body>frame</body></html>";
    } else {
        reply.body = "<html><body>left the page</body></html>";
    }
    return reply;
}

}  // namespace

int runFeaturedColourScenario(const std::filesystem::path& out) {
    if (!std::getenv("MYVELTORA_HOME")) {
        const auto home = std::filesystem::temp_directory_path() / "uiprobe-featured-colour";
        setenv("MYVELTORA_HOME", home.c_str(), 1);
    }
    test::LoopbackHttpServer server(page);
    setenv("MYVELTORA_FEATURED_URL", server.url("/").c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    Scenario scenario(out);
    bool ok = true;

    auto window = std::make_shared<UIWindow>();
    auto screen = std::make_shared<MVColorYearViewController>();
    auto navigation = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    UIWebView& web = *screen->webView();
    auto text = [&](const char* script) { return web.stringByEvaluatingJavaScriptFromString(script); };
    const char* frameText =
        "(function(){var f=document.getElementById('fr');return f&&f.contentDocument&&f.contentDocument.body?"
        "f.contentDocument.body.innerText:''})()";
    ok &= check(waitInRealTime([&] { return !web.isLoading() && text(frameText) == "frame"; }, 30), "the page and its frame load");
    std::printf("page: %s, \"%s\"\n", web.currentURL().c_str(), text("document.getElementById('t').innerText").c_str());
    ok &= scenario.picture(*window, "01-featured-colour.png");

    const std::string shown = web.currentURL();
    const size_t requests = server.requests().size();
    text("document.getElementById('link').click()");
    waitInRealTime([] { return false; }, 1);
    ok &= check(web.currentURL() == shown && server.requests().size() == requests, "a tapped link leaves the page as it was");
    ok &= scenario.picture(*window, "02-link-tapped.png");
    return ok ? 0 : 1;
}

}  // namespace mv
