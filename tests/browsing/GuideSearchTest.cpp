// The guide search against a loopback search service that answers when the test says so.
#include "browsing/MVColorDetailViewController.h"
#include "browsing/MVSearchController.h"
#include "browsing/MVSearchResultCell.h"

#include "LoopbackHttpServer.h"
#include "RunLoopSpin.h"
#include "UITestSupport.h"
#include "online/search/SemanticSearch.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <cstdlib>

namespace mv {
namespace {

using Curve = std::vector<double>;
using test::HttpReply;
using test::HttpRequest;
using test::TouchInjector;

// Smooth reflectance curves that rise at different wavelengths, and one flat grey.
std::vector<Curve> curves(size_t count) {
    std::vector<Curve> all;
    // Written as c + 1 < count because count - 1 would wrap round for a count of 0. The last place
    // is left for the grey, so curves(7) is six rising curves and one flat one.
    for (size_t c = 0; c + 1 < count; ++c) {
        Curve curve;
        // A logistic step from about 0.05 up to 0.85 whose midpoint is at sample 4 * (c + 1). For
        // c = 0 that is sample 4, where the value is 0.05 + 0.8 / 2 = 0.45; each further curve
        // rises four samples later, which keeps the curves distinct.
        for (size_t i = 0; i < 36; ++i) curve.push_back(0.05 + 0.8 / (1 + std::exp(-(double(i) - 4.0 * double(c + 1)) / 2.0)));
        all.push_back(curve);
    }
    if (count) all.push_back(Curve(36, 0.4));
    return all;
}

std::string escaped(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersands that the replacements bring in are not escaped
    // again: "<" becomes "&lt;" and never "&amp;lt;".
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The service's reply: a colour document of spectral elements, escaped inside the "return" text.
HttpReply searchReply(const std::vector<Curve>& found) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF:CxF xmlns:CxF=\"http://colorexchangeformat.com/"
                           "CxF3-core\"><CxF:Resources><CxF:ObjectCollection>";
    for (size_t c = 0; c < found.size(); ++c) {
        document += "<CxF:Object Id=\"c" + std::to_string(c) +
                    "\"><CxF:ColorValues><CxF:ReflectanceSpectrum><CxF:ColorSpaceSpectral>";
        // Samples are 10 apart from 380, so the 36 values of a curve run from 380 to 730.
        for (size_t i = 0; i < found[c].size(); ++i)
            document += "<CxF:ReflectancePoint Wavelength=\"" + std::to_string(380 + 10 * i) + "\">" +
                        std::to_string(found[c][i]) + "</CxF:ReflectancePoint>";
        document += "</CxF:ColorSpaceSpectral></CxF:ReflectanceSpectrum></CxF:ColorValues></CxF:Object>";
    }
    document += "</CxF:ObjectCollection></CxF:Resources></CxF:CxF>";
    // The document travels as text, not as nested elements: the reader has to undo the escaping
    // and get past the "CxF:" in front before it can parse the inner XML.
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\"><soapenv:Body><ns:SemanticSearchResponse xmlns:ns=\"http://dyewell.example/backend\"><return>CxF:" +
        escaped(document) + "</return></ns:SemanticSearchResponse></soapenv:Body></soapenv:Envelope>";
    HttpReply reply;
    reply.contentType = "text/xml; charset=utf-8";
    reply.body = QByteArray::fromStdString(envelope);
    return reply;
}

// Puts the search screen in a window and points the service address at a local server that holds
// its requests. A test starts a search, waits with answered() until the request has arrived, and
// then releases it with answer(), so it can inspect the screen while the search is still running.
class GuideSearch : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Set before the controller exists and before a search can start, so requests go to the
        // loopback server.
        setenv(SemanticSearchURLVariable, server.url("/backend/api").c_str(), 1);
        guide = CLLibrary::veltoraFandecks().at(0);
        search = std::make_shared<MVSearchController>();
        navigation = std::make_shared<UINavigationController>(search);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        turn();
    }
    void TearDown() override {
        step(1);
        UITest::TearDown();
    }
    UITableView& table() { return *search->tableView(); }
    // For the states in which the table shows one message row. A missing cell and a real result
    // row both give "(result row)", so a comparison with a message fails for either.
    std::string onlyRowText() {
        EXPECT_EQ(table().numberOfRowsInSection(0), 1);
        auto cell = table().cellForRowAtIndexPath({0, 0});
        return cell && !std::dynamic_pointer_cast<MVSearchResultCell>(cell) ? cell->textLabel()->text() : "(result row)";
    }
    // The count runs from the start of the test, so a second search has to wait for 2; waiting for
    // 1 would succeed at once on the first request.
    bool answered(size_t requests) {
        return spinUntil([&] { return server.requests().size() >= requests; }, 10);
    }
    // Answers the request and waits until the screen has taken or dropped the answer.
    void answer(size_t request, const HttpReply& reply) {
        server.answer(request, reply);
        // A fixed wait, since a dropped answer changes nothing on screen that could be waited for.
        spinFor(0.3);
    }
    // Compares the family alone, so colours of the same family may stand in any order.
    static bool sortedByFamily(const CLColorList& colours) {
        return std::is_sorted(colours.begin(), colours.end(), [](const CLColorRef& a, const CLColorRef& b) {
            return a->veltoraCentroidGroup < b->veltoraCentroidGroup;
        });
    }

    // The handler runs for each request and returns a reply marked to hang, which leaves the
    // search pending until answer() names that request by its index in order of arrival.
    test::LoopbackHttpServer server{[](const HttpRequest&) {
        HttpReply held;
        held.hang = true;
        return held;
    }};
    std::shared_ptr<CLLibrary> guide;
    std::shared_ptr<MVSearchController> search;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(GuideSearch, NoTextOrNoGuideShowsNoResultsAtOnceWithoutAskingTheService) {
    EXPECT_EQ(search->title(), "Search");
    // The navigation controller's own bar is hidden because the search screen has its own, with
    // the search bar as its title view.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(search->navigationBar()->topItem()->titleView(), search->searchBar());
    EXPECT_EQ(onlyRowText(), "No Results");
    search->processSearchString("red");  // no guide yet
    EXPECT_EQ(onlyRowText(), "No Results");
    EXPECT_FALSE(search->isSearching());
    search->setLibrary(guide);  // the bar's text is empty
    EXPECT_EQ(search->searchBar()->placeholder(), "Search " + guide->name());
    EXPECT_EQ(onlyRowText(), "No Results");
    // Gives a request sent by mistake time to arrive; checking at once could pass too early.
    spinFor(0.2);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(GuideSearch, TextMatchesWaitForTheServiceAndThenShowSortedByFamily) {
    search->setLibrary(guide);
    // A number taken from the guide itself, so the text search is sure to have something to find.
    const std::string number = guide->colorInBookOrderAtIndex(40)->veltoraNumber;
    const CLColorList matches = guide->searchForColorsInBookOrderWithContent(number);
    ASSERT_FALSE(matches.empty());

    // Typed into the bar and sent with Return, as a user does.
    search->searchBar()->becomeFirstResponder();
    for (char c : number) QTest::keyClick(window->hostWindow(), c);
    QTest::keyClick(window->hostWindow(), Qt::Key_Return);
    ASSERT_TRUE(answered(1));
    EXPECT_TRUE(search->isSearching());
    // The text matches are already stored at this point, while the table still shows only the
    // waiting message.
    EXPECT_EQ(search->searchResults().size(), matches.size());
    EXPECT_EQ(onlyRowText(), "Searching...");

    answer(0, searchReply(curves(7)));
    EXPECT_FALSE(search->isSearching());
    // The seven hits from the service are added to the text matches, which must not be lost or
    // replaced.
    ASSERT_EQ(search->searchResults().size(), matches.size() + 7);
    EXPECT_TRUE(sortedByFamily(search->searchResults()));
    for (const auto& match : matches)
        EXPECT_NE(std::find(search->searchResults().begin(), search->searchResults().end(), match), search->searchResults().end());
}

TEST_F(GuideSearch, SevenHitsGiveARowOfFiveAndARowOfTwo) {
    // Text that matches nothing in the guide, so the rows below come from the service's answer
    // alone.
    ASSERT_TRUE(guide->searchForColorsInBookOrderWithContent("qqq").empty());
    search->setLibrary(guide);
    search->processSearchString("qqq");
    ASSERT_TRUE(answered(1));
    answer(0, searchReply(curves(7)));
    ASSERT_EQ(table().numberOfRowsInSection(0), 2);
    auto first = std::dynamic_pointer_cast<MVSearchResultCell>(table().cellForRowAtIndexPath({0, 0}));
    auto second = std::dynamic_pointer_cast<MVSearchResultCell>(table().cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->colors().size(), 5u);
    EXPECT_EQ(second->colors().size(), 2u);
    // Rows take five colours each in result order, so the second chip of the second row is result
    // 5 + 1 = 6.
    EXPECT_EQ(second->colors()[1], search->searchResults()[6]);

    // The rows as drawn: each chip's field shows its colour.
    step(0.5);
    QImage picture = window->renderImage(2);
    for (auto& cell : {first, second}) {
        for (size_t i = 0; i < cell->colors().size(); ++i) {
            CLColorView& chip = cell->listView()->colorViewForColorAtIndex(i);
            CGRect patch = chip.convertRectToView(chip.rectForPatch(), nullptr);
            // Samples the patch at mid width and 30 percent of its height, in window coordinates
            // because the conversion target is null.
            QColor field = test::pixelAt(picture, {CGRectGetMidX(patch), patch.origin.y + patch.size.height * 0.3f});
            const int* rgb = cell->colors()[i]->veltorasRGB();
            EXPECT_TRUE(test::near(field, QColor(rgb[0], rgb[1], rgb[2]), 12)) << field.name().toStdString();
        }
    }

    // A chip tap pushes that colour's detail screen.
    CLColorView& chip = second->listView()->colorViewForColorAtIndex(1);
    CGRect r = chip.convertRectToView(chip.bounds(), nullptr);
    TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    step(1);
    auto* detail = dynamic_cast<MVColorDetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->color(), search->searchResults()[6]);
}

TEST_F(GuideSearch, AFailedServiceStillShowsTheTextMatchesSortedByFamily) {
    search->setLibrary(guide);
    const CLColorList matches = guide->searchForColorsInBookOrderWithContent("1");
    // More than five matches are needed to fill more than one row, which the row count at the end
    // depends on.
    ASSERT_GT(matches.size(), 5u);
    search->processSearchString("1");
    ASSERT_TRUE(answered(1));
    HttpReply failure;
    failure.status = 404;
    answer(0, failure);
    EXPECT_FALSE(search->isSearching());
    EXPECT_EQ(search->searchResults().size(), matches.size());
    EXPECT_TRUE(sortedByFamily(search->searchResults()));
    // Division rounded up: 6 matches need (6 + 4) / 5 = 2 rows, and 10 also need 2.
    EXPECT_EQ(table().numberOfRowsInSection(0), int64_t((matches.size() + 4) / 5));
}

TEST_F(GuideSearch, ANewGuideRepeatsTheSearchThere) {
    search->setLibrary(guide);
    // The bar has to hold the text as well, because changing the guide searches again for what the
    // bar contains; with an empty bar no request would follow.
    search->searchBar()->setText("qqq");
    search->processSearchString("qqq");
    ASSERT_TRUE(answered(1));
    answer(0, searchReply(curves(2)));
    auto other = CLLibrary::veltoraFandecks().at(1);
    search->setLibrary(other);
    // Nothing but setLibrary() was called since the first answer, so this second request comes
    // from the change of guide.
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(search->isSearching());
    answer(1, searchReply(curves(2)));
    ASSERT_EQ(search->searchResults().size(), 2u);
    // The reply carries only curves, so the identifier shows that they were matched to colours of
    // the new guide.
    for (const auto& colour : search->searchResults()) EXPECT_EQ(colour->veltoraFandeckIdentifier, other->identifier());
}

TEST_F(GuideSearch, AnAnswerToAnOlderSearchIsDropped) {
    search->setLibrary(guide);
    search->processSearchString("qqq");
    ASSERT_TRUE(answered(1));
    // Started while the first request is still held, so two are open at once and only the newer
    // may fill the screen.
    search->processSearchString("zzq");
    ASSERT_TRUE(answered(2));

    answer(0, searchReply(curves(3)));  // the first search's answer arrives late
    // The late answer must neither end the newer search nor leave its three hits in the results.
    EXPECT_TRUE(search->isSearching());
    EXPECT_TRUE(search->searchResults().empty());
    EXPECT_EQ(onlyRowText(), "Searching...");

    answer(1, searchReply(curves(2)));
    EXPECT_FALSE(search->isSearching());
    // Two hits, not five: nothing from the older answer was kept and merged in.
    EXPECT_EQ(search->searchResults().size(), 2u);
}

}  // namespace
}  // namespace mv
