// The semantic colour search against the search stand-in, with the bundle's guides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/search/SemanticSearch.h"
#include "online/search/SemanticSearchReply.h"
#include "platform/foundation/Clock.h"

namespace mv {
namespace {

using Curve = std::vector<double>;

// Gives null when no guide has this name, so a test that relies on matches asserts the guide
// first.
std::shared_ptr<CLLibrary> hueCircle() {
    for (const auto& guide : CLLibrary::veltoraFandecks())
        if (guide->name() == "Hue Circle") return guide;
    return nullptr;
}

// A smooth reddish curve: low in the blue, rising through the orange.
Curve rising(double top, size_t points = 36) {
    Curve curve;
    // A logistic step centred on point 22. With a top of 0.6 it starts near 0.05, passes 0.35 at
    // point 22 and ends near 0.65.
    for (size_t i = 0; i < points; ++i) curve.push_back(0.05 + top / (1 + std::exp(-(double(i) - 22) / 2.0)));
    return curve;
}

std::string curvesJSON(const std::vector<Curve>& curves) {
    std::ostringstream out;
    // The stream writes six significant digits, so the code under test gets slightly rounded
    // values while expectedMatch() works on the full doubles. No curves give "[]", one empty curve
    // gives "[[]]".
    out << "[";
    for (size_t c = 0; c < curves.size(); ++c) {
        out << (c ? "," : "") << "[";
        for (size_t i = 0; i < curves[c].size(); ++i) out << (i ? "," : "") << curves[c][i];
        out << "]";
    }
    out << "]";
    return out.str();
}

// What a curve must match: its first 36 points, a shorter curve continued by its last point.
CLColorRef expectedMatch(const Curve& points, const std::shared_ptr<CLLibrary>& guide) {
    ReflectanceCurve36 curve{};
    // With 35 points, index 35 reads point 34 again; a 37th point is never reached. The curve must
    // not be empty, because size() - 1 would wrap round to a huge index.
    for (size_t i = 0; i < 36; ++i) curve.values[i] = points[std::min(i, points.size() - 1)];
    LabTriple lab{};
    LChTriple lch{};
    ConvertSpectralToLab(&curve, &lab);
    ConvertLabToLCh(&lab, &lch);
    return CLLibrary::bestMatchingColorInLibrary(guide, &lch);
}

class SemanticSearchTest : public ::testing::Test {
protected:
    test::StandIn& serve(const std::vector<Curve>& curves, const std::vector<std::string>& knobs = {}) {
        std::vector<std::string> arguments{"--curves", curvesJSON(curves)};
        arguments.insert(arguments.end(), knobs.begin(), knobs.end());
        search_ = std::make_unique<test::StandIn>("search.py", arguments);
        setenv(SemanticSearchURLVariable, search_->url("/backend/api").c_str(), 1);
        return *search_;
    }
    // One search through the class method; the colours it reported.
    std::optional<CLColorList> run(const std::string& word, std::string* reportedWord = nullptr) {
        std::optional<CLColorList> found;
        SemanticSearch::searchForColorsWithString(word, guide, [&](const std::string& text, const CLColorList& colors) {
            if (reportedWord) *reportedWord = text;
            found = colors;
        });
        // The result of the wait is not checked here: after a time-out the function returns an
        // empty optional, which callers must tell apart from a reported empty list.
        spinUntil([&] { return found.has_value(); }, 10);
        return found;
    }

    std::shared_ptr<CLLibrary> guide = hueCircle();
    std::unique_ptr<test::StandIn> search_;
};

TEST_F(SemanticSearchTest, RepliesBecomeGuideColoursInOrder) {
    ASSERT_TRUE(guide);
    const Curve red = rising(0.6);
    // Close enough to the first curve to match the same guide colour, which shows that repeated
    // matches are kept and not merged.
    const Curve sameRed = rising(0.603);
    ASSERT_TRUE(expectedMatch(red, guide));
    ASSERT_EQ(expectedMatch(red, guide), expectedMatch(sameRed, guide));  // the row needs one colour twice
    // The 37th point is a wild 9, so that using it would disturb the match.
    const Curve longer = [&] { Curve c = rising(0.3); c.push_back(9); return c; }();
    const Curve shorter = rising(0.45, 35);
    struct Row {
        const char* what;
        std::vector<Curve> curves;
        std::vector<std::string> knobs;
        bool empty;
    } rows[] = {
        {"two curves, one guide colour", {red, sameRed}, {}, false},
        {"37 and 35 points", {longer, shorter}, {}, false},
        {"no points at all", {Curve{}}, {}, true},
        {"404 with a good body", {red}, {"--status", "404"}, true},
    };
    for (const Row& row : rows) {
        auto& service = serve(row.curves, row.knobs);
        const auto found = run("red");
        ASSERT_TRUE(found) << row.what;
        // Built in the order of the curves, leaving out those without a match. Rows marked empty
        // skip this step, which also keeps the curve without points away from expectedMatch().
        CLColorList expected;
        if (!row.empty)
            for (const auto& curve : row.curves)
                if (auto match = expectedMatch(curve, guide)) expected.push_back(match);
        EXPECT_EQ(*found, expected) << row.what;
        EXPECT_EQ(service.problems(), "") << row.what;
        EXPECT_EQ(service.records().size(), 1u) << row.what;
    }
}

TEST_F(SemanticSearchTest, TheWordTravelsEscapedInAWellFormedBodyAndComesBackAsGiven) {
    auto& service = serve({});
    const std::string word = "black & white 'n' <grey> 100% \"blau\" ä";
    std::string reported;
    const auto found = run(word, &reported);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(reported, word);
    ASSERT_EQ(service.records().size(), 1u);
    EXPECT_EQ(service.problems(), "");
    EXPECT_EQ(service.records()[0]["word"].toString().toStdString(), word);
}

// Counts the calls and keeps every reported list, empty ones included, so that a test can tell an
// empty report from no report.
class RecordingDelegate : public SemanticSearchDelegate {
public:
    void semanticSearchDidBegin(SemanticSearch&) override { ++begun; }
    void semanticSearchDidFindColors(SemanticSearch&, const CLColorList& colors) override { reports.push_back(colors); }
    void semanticSearchFailedWithError(SemanticSearch&, const Error&) override { ++failures; }
    int begun = 0;
    int failures = 0;
    std::vector<CLColorList> reports;
};

TEST_F(SemanticSearchTest, ASecondStartIsRefusedAndCancelReportsOnlyARunningSearch) {
    serve({rising(0.6)});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto search = SemanticSearch::create();
    search->setLibrary(guide);
    search->setDelegate(delegate);

    // Nothing is running yet, so this must not produce a report.
    search->cancel();
    EXPECT_TRUE(delegate->reports.empty());

    EXPECT_TRUE(search->startSearchForString("red"));
    EXPECT_FALSE(search->startSearchForString("blue"));
    EXPECT_TRUE(search->isSearching());
    EXPECT_EQ(delegate->begun, 1);
    search->cancel();
    EXPECT_FALSE(search->isSearching());
    // The report is already there without spinning the run loop: cancel() delivers the empty list
    // before it returns.
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_TRUE(delegate->reports[0].empty());
    search->cancel();
    // The run loop has not been spun since the start, so this gives a late reply its chance to
    // arrive; it must add neither a report nor a failure.
    spinFor(0.3);
    EXPECT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->failures, 0);
}

TEST_F(SemanticSearchTest, TheSearcherIsReleasedATenthOfASecondAfterItsBlock) {
    serve({rising(0.6)});
    // Time on this clock moves only through advance(), so the release can be checked to the
    // millisecond. It must be installed before the search that is to use it.
    auto clock = std::make_shared<SteppedClock>();
    Clock::setCurrent(clock);
    ASSERT_TRUE(run("red"));
    EXPECT_EQ(SMSearcher::liveSearcherCount(), 1u);
    clock->advance(0.095);
    EXPECT_EQ(SMSearcher::liveSearcherCount(), 1u);
    // The steps add up to 0.105 seconds, just past the tenth; the 0.095 before it lay just short.
    clock->advance(0.01);
    EXPECT_EQ(SMSearcher::liveSearcherCount(), 0u);

    // A request that cannot be made still ends the search with no colours.
    setenv(SemanticSearchURLVariable, "not a URL", 1);
    const auto found = run("red");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    clock->advance(0.1);
    EXPECT_EQ(SMSearcher::liveSearcherCount(), 0u);
    // The current clock is shared state, so the stepped one must not remain for later tests.
    Clock::setCurrent(nullptr);
}

// An anchor independent of the engine: a flat reflectance r is a neutral of L* = 116 r^(1/3) - 16.
TEST(SpectralAnchorTest, AFlatCurveIsANeutralOfTheCIELightness) {
    struct Row {
        double r;
        double L;
    } rows[] = {{0.5, 76.07}, {0.18, 49.50}};
    for (const Row& row : rows) {
        ReflectanceCurve36 curve{};
        std::fill(std::begin(curve.values), std::end(curve.values), row.r);
        LabTriple lab{};
        ASSERT_EQ(ConvertSpectralToLab(&curve, &lab), 1);
        // The cube-root formula holds for reflectances above about 0.0089, as both rows are. For
        // 0.5 it gives 116 * 0.7937 - 16 = 76.07, which the next check repeats as a literal.
        EXPECT_NEAR(lab.L, 116 * std::cbrt(row.r) - 16, 0.01);
        EXPECT_NEAR(lab.L, row.L, 0.01);
        EXPECT_NEAR(lab.a, 0, 0.05);
        EXPECT_NEAR(lab.b, 0, 0.05);
    }
}

TEST(SemanticSearchReplyTest, HostileOrBrokenRepliesGiveNoCurves) {
    const char* replies[] = {
        "",
        "not xml at all",
        "<r><return>CxF:&lt;ColorSpaceSpectral&gt;&lt;ReflectancePoint&gt;0.5&lt;/ReflectancePoint&gt;",  // cut
        "<!DOCTYPE r [<!ENTITY e \"x\">]><r><return>&e;</return></r>",
        "<r><return>&lt;!DOCTYPE a [&lt;!ENTITY b SYSTEM \"file:///etc/passwd\"&gt;]&gt;&lt;a&gt;&amp;b;&lt;/a&gt;"
        "</return></r>",
    };
    EXPECT_TRUE(ReadSemanticSearchReply(replies[0]).empty());
    EXPECT_TRUE(ReadSemanticSearchReply(replies[1]).empty());
    const auto recovered = ReadSemanticSearchReply(replies[2]);
    ASSERT_EQ(recovered.size(), 1u);  // the recovering parse keeps what it can
    EXPECT_EQ(recovered[0].points, 1);
    // The single point is continued to the last of the 36 places, the same rule that
    // expectedMatch() applies to short curves.
    EXPECT_EQ(recovered[0].curve.values[35], 0.5);
    // This reply declares its entity in the outer XML, the next one in the escaped document inside
    // the return element; neither may yield a curve.
    EXPECT_TRUE(ReadSemanticSearchReply(replies[3]).empty());
    EXPECT_TRUE(ReadSemanticSearchReply(replies[4]).empty());
}

}  // namespace
}  // namespace mv
