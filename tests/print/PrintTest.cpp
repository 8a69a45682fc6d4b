#include "platform/print/PrintInteractionController.h"

#include "DesktopDocumentsFolder.h"

#include "platform/foundation/DesktopFolders.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/files/SaveFilePanel.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace mv {
namespace {

// Fills the three parts of its one page in three colours and notes where it was asked to draw.
class ThreePartRenderer : public UIPrintPageRenderer {
public:
    ThreePartRenderer() {
        setHeaderHeight(57);
        setFooterHeight(76);
    }
    int numberOfPages() override { return 1; }
    void drawHeaderForPageAtIndex(int, CGRect r) override { fill(r, Qt::red); }
    void drawContentForPageAtIndex(int, CGRect r) override { fill(r, Qt::green); }
    void drawFooterForPageAtIndex(int, CGRect r) override { fill(r, Qt::blue); }
    std::vector<CGRect> rects;

private:
    void fill(CGRect r, QColor color) {
        rects.push_back(r);
        CGContext* context = UIGraphicsGetCurrentContext();
        ASSERT_NE(context, nullptr);
        context->setFillColor(color);
        context->fillRect(r);
    }
};

std::vector<float> values(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

std::vector<std::string> titles(const AlertPanel& panel) {
    std::vector<std::string> out;
    for (int i = 0; i < panel.numberOfButtons(); ++i) out.push_back(panel.buttonTitleAtIndex(i));
    return out;
}

// A PDF of one page showing, where the renderer was asked to draw them, its header, content and
// footer in their colours, on white paper elsewhere.
void expectThreeParts(const std::vector<uint8_t>& bytes, const ThreePartRenderer& renderer) {
    auto pdf = CGPDFDocument::createWithData(bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numberOfPages(), 1u);
    ASSERT_EQ(renderer.rects.size(), 3u);
    const CGRect paper = renderer.paperRect();
    QImage page = pdf->renderPage(1, int(paper.size.width), int(paper.size.height));  // a pixel per point
    auto middle = [](CGRect r) { return QPoint(int(CGRectGetMidX(r)), int(CGRectGetMidY(r))); };
    struct Probe {
        QPoint at;
        QColor colour;
    } probes[] = {{middle(renderer.rects[0]), Qt::red}, {middle(renderer.rects[1]), Qt::green},
                  {middle(renderer.rects[2]), Qt::blue}, {QPoint(10, 10), Qt::white},
                  {QPoint(int(paper.size.width / 2), int(paper.size.height) - 10), Qt::white}};
    for (const Probe& p : probes) {
        // Paper that nothing was drawn on comes out transparent: white on a sheet.
        QColor got = page.pixelColor(p.at);
        if (got.alpha() == 0) got = Qt::white;
        EXPECT_LE(std::abs(got.red() - p.colour.red()) + std::abs(got.green() - p.colour.green()) +
                      std::abs(got.blue() - p.colour.blue()), 12)
            << p.at.x() << "," << p.at.y() << " is " << got.name().toStdString();
    }
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.setPrintPageRenderer(renderer);
        auto info = UIPrintInfo::printInfo();
        info->setJobName("Spring/Summer");
        controller.setPrintInfo(info);
    }
    // The sheet over a window of its own with a screen; its completions are recorded.
    std::shared_ptr<AlertPanel> presentSheet() {
        window = std::make_shared<UIWindow>();
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
        EXPECT_TRUE(controller.presentAnimated(true, [this](UIPrintInteractionController&, bool completed,
                                                            const std::optional<Error>& error) {
            completions.push_back(completed);
            EXPECT_TRUE(failureExpected || !error.has_value()) << *error;
        }));
        auto panels = AlertPanel::visiblePanels();
        EXPECT_EQ(panels.size(), 1u);
        return panels.empty() ? nullptr : panels.back();
    }
    // The save panel over the window, if one is shown.
    SaveFilePanel* panelShown() const {
        return dynamic_cast<SaveFilePanel*>(window->rootViewController()->modalViewController());
    }
    // The sheet of a machine without printers, its "Save as PDF" pressed: the save panel it shows.
    SaveFilePanel* openSavePanel() {
        auto sheet = presentSheet();
        if (!sheet) return nullptr;
        EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Cancel", "Save as PDF"}));
        sheet->pressButtonAtIndex(1);
        SaveFilePanel* panel = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (panel = panelShown()) != nullptr; }, 10000))
            << "waited for the save panel";
        if (panel) panel->view();
        return panel;
    }

    UIPrintInteractionController& controller = UIPrintInteractionController::sharedPrintController();
    std::shared_ptr<ThreePartRenderer> renderer = std::make_shared<ThreePartRenderer>();
    std::shared_ptr<UIWindow> window;
    std::vector<bool> completions;
    bool failureExpected = false;
};

// The alert on top, if any.
UIAlertView* topAlert() {
    const auto panels = AlertPanel::visiblePanels();
    return panels.empty() ? nullptr : dynamic_cast<UIAlertView*>(panels.back().get());
}

TEST_F(PrintTest, APrintedPDFHasOnePageWithTheRenderersThreeParts) {
    std::filesystem::path path = documentsDirectory() / "page.pdf";
    Error error;
    ASSERT_TRUE(controller.printToPDF(path, &error)) << error;

    // Letter with half-inch margins: the header at the top of the printable area, the footer at
    // its bottom, the content between.
    EXPECT_EQ(values(renderer->paperRect()), (std::vector<float>{0, 0, 612, 792}));
    ASSERT_EQ(renderer->rects.size(), 3u);
    EXPECT_EQ(values(renderer->rects[0]), (std::vector<float>{36, 36, 540, 57}));
    EXPECT_EQ(values(renderer->rects[1]), (std::vector<float>{36, 93, 540, 587}));
    EXPECT_EQ(values(renderer->rects[2]), (std::vector<float>{36, 680, 540, 76}));

    std::ifstream in(path, std::ios::binary);
    expectThreeParts(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}), *renderer);
    EXPECT_FALSE(std::filesystem::exists(documentsDirectory() / "page.pdf.part"));
}

TEST_F(PrintTest, ARendererWithoutPagesPrintsNothing) {
    class Empty : public UIPrintPageRenderer {};
    controller.setPrintPageRenderer(std::make_shared<Empty>());
    std::filesystem::path path = documentsDirectory() / "none.pdf";
    Error error;
    EXPECT_FALSE(controller.printToPDF(path, &error));
    EXPECT_EQ(error.domain, kUIPrintErrorDomain);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(documentsDirectory() / "none.pdf.part"));
}

// Without a printer the pages can still become a PDF: printing is available as long as
// Documents takes one.
TEST_F(PrintTest, WithoutACupsServerPrintingIsAvailableAsAPDFOnly) {
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    EXPECT_TRUE(UIPrintInteractionController::canSaveAsPDF());
    EXPECT_TRUE(UIPrintInteractionController::isPrintingAvailable());
    Error error;
    EXPECT_FALSE(controller.printToDefaultPrinter(&error));
    EXPECT_EQ(error.localizedDescription(), "Printing is not available on this device.");

    // The documents folder cannot be made: the save dialog starts in the home folder instead.
    test::DesktopDocumentsFolder documents;
    std::filesystem::create_directories(documents.path().parent_path());
    std::ofstream(documents.path()) << "not a folder";
    EXPECT_EQ(desktopDocumentsDirectory(), QDir::homePath().toStdString());
    EXPECT_TRUE(UIPrintInteractionController::canSaveAsPDF());
}

// The sheet's "Save as PDF" asks where (here, with no file-chooser portal, on the program's own
// save panel), starting in the user's documents folder with the job's name cleaned of "/"; the
// PDF goes where the user said, and an alert says where that is. A name in use asks first.
TEST_F(PrintTest, SaveAsPdfAsksWhereAndSaysWhereThePdfWent) {
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    test::DesktopDocumentsFolder documents;
    auto saveThrough = [&](const std::function<void(SaveFilePanel&)>& answer) {
        if (SaveFilePanel* panel = openSavePanel()) answer(*panel);
    };
    const size_t before = completions.size();
    saveThrough([&](SaveFilePanel& panel) {
        EXPECT_EQ(panel.title(), "Save as PDF");
        EXPECT_EQ(panel.folder(), documents.path());
        EXPECT_EQ(panel.nameField()->text(), "SpringSummer.pdf");
        panel.save();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == before + 1; }, 10000));
    EXPECT_TRUE(completions.back());
    const auto pdf = documents.path() / "SpringSummer.pdf";
    EXPECT_TRUE(std::filesystem::exists(pdf));
    auto* saved = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels().back().get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), "Saved as PDF");
    EXPECT_EQ(saved->message(), "\"SpringSummer.pdf\" is in the folder " + documents.path().string() + ".");
    saved->pressButtonAtIndex(0);

    // Into a sub-folder, over a file of that name: asked first, then replaced.
    std::filesystem::create_directories(documents.path() / "Palettes");
    std::ofstream(documents.path() / "Palettes" / "SpringSummer.pdf") << "old";
    saveThrough([&](SaveFilePanel& panel) {
        ASSERT_EQ(panel.subfolders(), (std::vector<std::filesystem::path>{documents.path() / "Palettes"}));
        panel.showFolder(panel.subfolders()[0]);
        panel.save();
        auto* replace = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels().back().get());
        ASSERT_TRUE(replace);
        EXPECT_EQ(replace->title(), "\"SpringSummer.pdf\" already exists.");
        replace->pressButtonAtIndex(1);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == before + 2; }, 10000));
    EXPECT_GT(std::filesystem::file_size(documents.path() / "Palettes" / "SpringSummer.pdf"), 100u);
    AlertPanel::visiblePanels().back()->pressButtonAtIndex(0);

    // Cancelled: nothing written, the job not made.
    std::filesystem::remove(pdf);
    saveThrough([](SaveFilePanel& panel) { panel.cancel(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == before + 3; }, 10000));
    EXPECT_FALSE(completions.back());
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// The save panel says at once why a place cannot take the file and stays for another choice: a
// folder's name is no file's name (nothing asks to replace a folder), and a name may be no longer
// than the folder allows. Asked whether to replace a file, Return keeps it.
TEST_F(PrintTest, TheSavePanelSaysWhyAPlaceCannotTakeTheFileAndReturnKeepsAFile) {
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    test::DesktopDocumentsFolder documents;
    std::filesystem::create_directories(documents.path() / "Palettes");
    std::ofstream(documents.path() / "SpringSummer.pdf") << "earlier";
    SaveFilePanel* shown = openSavePanel();
    ASSERT_TRUE(shown);
    SaveFilePanel& panel = *shown;
    const std::string tooLong(300, 'n');
    const struct {
        std::string name, title, says;
    } cases[] = {
        {".", "That Is a Folder", "\".\" is the name of a folder, not of a file."},
        {"..", "That Is a Folder", "\"..\" is the name of a folder, not of a file."},
        {"Palettes", "That Is a Folder", "\"Palettes\" is the name of a folder, not of a file."},
        {tooLong + ".pdf", "The Name Is Too Long", "A file's name can have at most 255 bytes; this one has 304."},
    };
    for (const auto& c : cases) {
        panel.nameField()->setText(c.name);
        panel.save();
        auto* said = topAlert();
        ASSERT_TRUE(said) << c.name;
        EXPECT_EQ(said->title(), c.title) << c.name;
        EXPECT_TRUE(said->message().starts_with(c.says)) << said->message();
        EXPECT_EQ(said->numberOfButtons(), 1);
        said->pressButtonAtIndex(0);
        EXPECT_EQ(panelShown(), &panel) << c.name;
    }
    EXPECT_TRUE(completions.empty());

    // Return on the question keeps the earlier file and the panel.
    panel.nameField()->setText("SpringSummer.pdf");
    panel.save();
    auto* replace = topAlert();
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->title(), "\"SpringSummer.pdf\" already exists.");
    QTest::keyClick(window->hostWindow(), Qt::Key_Return);
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());
    EXPECT_EQ(panelShown(), &panel);
    std::ifstream earlier(documents.path() / "SpringSummer.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    panel.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == 1; }, 10000));
    EXPECT_FALSE(completions.back());
}

// This test once more, in a mount namespace of its own where `mount` (a shell command; "$1" is
// the folder MV_PRIVATE_MOUNT names) has run; the first run takes the second's verdict. The
// second run goes on with the test.
void rerunWithMount(const std::string& mount) {
    const std::filesystem::path folder = dataRootDirectory() / "small disk";
    std::filesystem::create_directories(folder);
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    if (std::system((unshare + " true 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (`" << unshare << "`), which this machine refuses";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "MV_PRIVATE_MOUNT='" + folder.string() + "' " + unshare + " sh -c '" + mount +
                                " && exec \"$0\" --gtest_filter=\"$2\"' " +
                                std::filesystem::read_symlink("/proc/self/exe").string() + " '" + folder.string() + "' " +
                                test->test_suite_name() + "." + test->name() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // Without /proc the leak checker cannot look at the process's threads and fails at the end.
    if (mount.find("/proc") == std::string::npos) {
        EXPECT_EQ(status, 0) << output;
    }
}

std::string smallDisk(const std::string& options) { return "mount -t tmpfs -o " + options + " tmpfs \"$1\""; }

// Without /proc, where the PDF engine cannot be given the memory file by a name, the pages are
// made in a temporary file of the program's own, and that file goes with the job.
TEST_F(PrintTest, APdfIsMadeWhereNoProcFolderIsMounted) {
    if (!std::getenv("MV_PRIVATE_MOUNT")) return rerunWithMount("mount -t tmpfs none /proc");
    ASSERT_FALSE(std::filesystem::exists("/proc/self/fd"));
    const std::filesystem::path path = documentsDirectory() / "page.pdf";
    Error error;
    ASSERT_TRUE(controller.printToPDF(path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    expectThreeParts(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}), *renderer);
    EXPECT_TRUE(std::filesystem::is_empty(temporaryDirectory()));
}

// Save as PDF on a full disk, over an earlier file the user chose to replace: nothing is said to
// be saved, the earlier file stays as it was, and the words say the disk is full, and where.
TEST_F(PrintTest, SaveAsPdfOnAFullDiskKeepsTheEarlierFileAndSaysTheDiskIsFull) {
    const char* small = std::getenv("MV_PRIVATE_MOUNT");
    if (!small) return rerunWithMount(smallDisk("size=64k"));
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    const std::filesystem::path folder = small;
    test::DesktopDocumentsFolder documents(folder);
    const std::string earlierBytes(20000, 'e');
    std::ofstream(folder / "Mine 1.pdf") << earlierBytes;
    {
        std::ofstream filler(folder / "filler");
        const std::string block(1024, 'f');
        while (filler << block << std::flush) {
        }
    }
    controller.printInfo()->setJobName("Mine 1");
    SaveFilePanel* panel = openSavePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nameField()->text(), "Mine 1.pdf");
    panel->save();
    auto* replace = topAlert();
    ASSERT_TRUE(replace);
    failureExpected = true;
    replace->pressButtonAtIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == 1; }, 10000)) << "waited for the save to end";
    EXPECT_FALSE(completions.back());
    auto* said = topAlert();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->title(), "The PDF Was Not Saved");
    EXPECT_EQ(said->message(), "The disk is full: there is no room for \"Mine 1.pdf\" in the folder " + folder.string() +
                                   ". The file of that name that was there is unchanged.");
    std::ifstream earlier(folder / "Mine 1.pdf");
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(earlier), {}) == earlierBytes) << "the earlier file changed";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Mine 1.pdf", "filler"}));
}

// A documents folder that cannot be written leaves Save as PDF on offer, starting in the home
// folder; a folder that cannot be written is said as such, by the panel and by the writer.
TEST_F(PrintTest, AFolderThatCannotBeWrittenIsSaidAndSaveAsPdfStartsInOneThatCan) {
    const char* small = std::getenv("MV_PRIVATE_MOUNT");
    if (!small) return rerunWithMount(smallDisk("ro,size=64k"));
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    const std::filesystem::path readOnly = small;
    test::DesktopDocumentsFolder documents(readOnly);
    const std::filesystem::path home = dataRootDirectory() / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(UIPrintInteractionController::isPrintingAvailable());
    EXPECT_EQ(UIPrintInteractionController::pdfFolder(), home);

    Error error;
    EXPECT_FALSE(controller.printToPDF(readOnly / "page.pdf", &error));
    EXPECT_EQ(error.localizedDescription(), "Nothing can be saved in the folder " + readOnly.string() + ". Choose another folder.");

    SaveFilePanel* panel = openSavePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->folder(), home);
    panel->showFolder(readOnly);
    panel->save();
    auto* said = topAlert();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->title(), "The Folder Cannot Be Written");
    said->pressButtonAtIndex(0);
    panel->showFolder(home);
    panel->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == 1; }, 10000)) << "waited for the save to end";
    EXPECT_TRUE(completions.back());
    EXPECT_TRUE(std::filesystem::exists(home / "SpringSummer.pdf"));
}

// The print server of scripts/start-services: "Test_Printer" (the default) and "Proof_Printer",
// whose jobs land in its jobs folder as the queue received them.
constexpr const char* kTestPrintServer = "/run/myveltora-cups/cups.sock";
const std::filesystem::path kTestPrintJobs = "/run/myveltora-cups/jobs";

// The data of the finished job of that title on the printer, waiting for it in real time.
std::optional<std::vector<uint8_t>> printedJob(const std::string& printer, const std::string& title) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_COMPLETED);
        int id = 0;
        for (int i = 0; i < count; ++i)
            if (jobs[i].title && title == jobs[i].title) id = jobs[i].id;
        cupsFreeJobs(count, jobs);
        const std::filesystem::path file = kTestPrintJobs / std::to_string(id);
        if (id > 0 && std::filesystem::exists(file)) {
            std::ifstream in(file, std::ios::binary);
            return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

TEST_F(PrintTest, TheSheetOffersEveryCupsPrinterAndPrintsOnTheOneChosen) {
    setenv("CUPS_SERVER", kTestPrintServer, 1);
    ASSERT_TRUE(std::filesystem::exists(kTestPrintServer)) << "scripts/start-services starts the test print server";
    EXPECT_EQ(UIPrintInteractionController::availablePrinters(), (std::vector<std::string>{"Test_Printer", "Proof_Printer"}));
    EXPECT_TRUE(UIPrintInteractionController::isPrintingAvailable());
    const std::string job = "Sheet test " + std::to_string(getpid());
    controller.printInfo()->setJobName(job);
    auto sheet = presentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Cancel", "Test_Printer", "Proof_Printer", "Save as PDF"}));
    sheet->pressButtonAtIndex(2);
    EXPECT_EQ(completions, std::vector<bool>{true});
    // The job reached the chosen printer, on its paper, as the pages drawn.
    EXPECT_EQ(values(renderer->paperRect()), (std::vector<float>{0, 0, 612, 792}));
    EXPECT_EQ(values(renderer->rects.at(0)), (std::vector<float>{18, 36, 576, 57}));
    auto printed = printedJob("Proof_Printer", job);
    ASSERT_TRUE(printed) << "no finished job \"" << job << "\" on Proof_Printer";
    expectThreeParts(*printed, *renderer);
    EXPECT_FALSE(std::filesystem::exists(documentsDirectory() / (job + ".pdf")));

    // The default printer takes a job too; a printer CUPS does not know is refused.
    controller.printInfo()->setJobName(job + " default");
    Error error;
    EXPECT_TRUE(controller.printToDefaultPrinter(&error)) << error;
    EXPECT_TRUE(printedJob("Test_Printer", job + " default"));
    EXPECT_FALSE(controller.printToPrinter("No_Such_Printer", &error));
    EXPECT_EQ(error.localizedDescription(), "The printer \"No_Such_Printer\" is not available.");
}

}  // namespace
}  // namespace mv
