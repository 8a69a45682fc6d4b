// The picture reader's containment tried from inside the real reader: a decoder preloaded in its
// place tries to reach the program, the terminal, files and memory; a reader dies with its
// program; and a system where no reader can run says so, for every picture, instead of blaming
// each.
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/PictureReaderMessages.h"
#include "platform/graphics/PictureReaderProcess.h"
#include "platform/graphics/PictureReaderWatch.h"
#include "platform/graphics/ReducedImageFile.h"
#include "platform/foundation/Paths.h"
#include "ChildProcesses.h"
#include "Preloaded.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace mv {
namespace {

constexpr QSize kWhiteJpegSize(64, 48);

QByteArray whiteJpeg() {
    QImage pixels(kWhiteJpegSize, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    pixels.save(&device, "jpeg", 95);
    return bytes;
}

QByteArray whitePng() {
    QImage pixels(kWhiteJpegSize, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    pixels.save(&device, "png");
    return bytes;
}

// The head of a sound answer for a picture of `size` in `format`, with `colors` colours.
PictureAnswerHead answerHead(QSize size, QImage::Format format, int colors) {
    PictureAnswerHead head;
    head.answer = uint32_t(PictureAnswer::Read);
    head.width = size.width();
    head.height = size.height();
    head.format = format;
    head.colorCount = colors;
    std::fill_n(head.colors, colors, qRgb(255, 255, 255));
    head.pixelBytes = uint64_t(QImage(size, format).sizeInBytes());
    return head;
}

struct FileMarks {
    std::filesystem::perms permissions;
    std::filesystem::file_time_type changed;
    bool operator==(const FileMarks&) const = default;
};
FileMarks marksOf(const std::filesystem::path& file) {
    return {std::filesystem::status(file).permissions(), std::filesystem::last_write_time(file)};
}

// What a case run in a process of its own is told to do, or to make of its system.
constexpr const char* kChildMode = "MYVELTORA_READER_CHILD";
std::string childMode() {
    const char* mode = getenv(kChildMode);
    return mode ? mode : "";
}

// This test program started again to run one case in a process of its own, told `mode`; through
// the dynamic loader with `throughLoader`.
void startCase(QProcess& child, const QString& test, const char* mode,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(), bool throughLoader = false) {
    environment.insert(kChildMode, mode);
    child.setProcessEnvironment(environment);
    QString program = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    QStringList arguments{"--gtest_filter=PictureReader." + test};
    if (throughLoader) {
        arguments.prepend(program);
        program = QString::fromStdString(programInterpreter());
    }
    child.start(program, arguments);
}

// Whether the test runs here: it is run again in a process of its own, whose outcome is the test's,
// where this one may hold a spare reader started before the test set what readers start with.
bool inAProcessOfItsOwn() {
    if (!childMode().empty()) return true;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    startCase(child, ::testing::UnitTest::GetInstance()->current_test_info()->name(), "alone");
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    return false;
}

// A stand-in for a JPEG decoder that runs the picture's code (tests/support/StandInDecoder.c),
// preloaded into the real reader, tries each way out once the filter and ceilings are in place:
// it stops the program, renices it, pushes keys into the terminal (the TIOCSTI request also with
// high bits the kernel does not read), holds memory in a memory file or a shared mapping, changes
// its descriptors' files and a file by path. Each is refused; the program stays whole, and the
// picture is read, marked by the stand-in as having seen every escape refused.
TEST(PictureReader, AStandInDecoderInTheRealReaderIsRefusedEveryWayOut) {
    if (!inAProcessOfItsOwn()) return;
    const auto folder = dataRootDirectory() / "stand-in";
    std::filesystem::create_directories(folder);
    const auto photo = folder / "photo.jpg", target = folder / "target.txt";
    const QByteArray bytes = whiteJpeg();
    std::ofstream(photo, std::ios::binary).write(bytes.constData(), bytes.size());
    std::ofstream(target) << "kept";
    const FileMarks photoBefore = marksOf(photo), targetBefore = marksOf(target);
    errno = 0;
    const int niceBefore = getpriority(PRIO_PROCESS, 0);
    cpu_set_t coresBefore, coresAfter;
    ASSERT_EQ(sched_getaffinity(0, sizeof coresBefore, &coresBefore), 0);

    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_TARGET", target.c_str(), 1);
    QFile file(QString::fromStdString(photo.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PictureRead read = readPictureInReader(file, {PictureFormat::Jpeg, QSize(), false, 64, false, false, kWhiteJpegSize});
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_TARGET");

    ASSERT_FALSE(read.image.isNull()) << read.refusal;
    EXPECT_LT(qGray(read.image.pixel(0, 0)), 64) << "the stand-in ran and saw every escape refused";
    EXPECT_GT(qGray(read.image.pixel(8, 0)), 192);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);
    ASSERT_EQ(sched_getaffinity(0, sizeof coresAfter, &coresAfter), 0);
    EXPECT_TRUE(CPU_EQUAL(&coresBefore, &coresAfter));
    EXPECT_TRUE(marksOf(photo) == photoBefore);
    EXPECT_TRUE(marksOf(target) == targetBefore);
}

// The photo the stand-in's tests read, written in the test's folder.
std::filesystem::path standInPhoto() {
    const auto folder = dataRootDirectory() / "stand-in";
    std::filesystem::create_directories(folder);
    const auto photo = folder / "photo.jpg";
    const QByteArray bytes = whiteJpeg();
    std::ofstream(photo, std::ios::binary).write(bytes.constData(), bytes.size());
    return photo;
}

// Run by the test below in a process of its own: reads the photo with the stand-in preloaded into
// its reader, doing what the case's mode names, and prints what came of it.
TEST(PictureReader, ChildReadsWithAStandIn) {
    const std::string act = childMode();
    if (act.empty()) GTEST_SKIP() << "run by AStandInDoingOneThingWithoutEndIsHeldToItsCeilings";
    QFile file(QString::fromStdString(standInPhoto().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_ACT", act.c_str(), 1);
    const PictureRead read = readPictureInReader(file, {PictureFormat::Jpeg, QSize(), false, 64, 0, false, kWhiteJpegSize});
    printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
}

// The lines of the program's standard error that are the reader's: those marked as its, and any of
// the stand-in's that came through unmarked (which fails the case). The program's own (Qt's
// warnings, say) are left out.
std::string readersLines(const std::string& log) {
    const auto isMarked = [](const std::string& text) {
        const size_t digits = text.find_first_not_of("0123456789", 15);
        return text.starts_with("picture reader ") && digits > 15 && digits != std::string::npos &&
               text.compare(digits, 2, ": ") == 0;
    };
    std::string lines;
    for (size_t line = 0; line < log.size();) {
        const size_t end = std::min(log.find('\n', line), log.size());
        const std::string text = log.substr(line, end - line);
        const bool marked = isMarked(text);
        if (marked || text.find("stand-in decoder") != std::string::npos) {
            EXPECT_TRUE(marked) << text.substr(0, 200);
            lines += text + "\n";
        }
        line = end + 1;
    }
    return lines;
}

// The stand-in, preloaded into the real reader, does one thing without end or as far as it is
// let: what reaches the program's standard error of the reader's is at most 64 KB, each line
// marked and with no byte of a terminal's escape sequences; no mapping grows down, and it holds
// no more than its data ceiling; it makes no thread.
TEST(PictureReader, AStandInDoingOneThingWithoutEndIsHeldToItsCeilings) {
    const struct {
        const char* act;
        std::string refusal;  // "none": read; empty: either, as what is left below the ceiling allows
        const char* logged;
    } rows[] = {
        {"flood", "none", "\\x1b]0;owned\\x07"},
        {"grow-down", "", "stand-in decoder: mapped 0 MB growing down"},
        {"threads", "none", "stand-in decoder: made 0 threads of 3000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.act);
        QProcess child;
        startCase(child, "ChildReadsWithAStandIn", row.act);
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::string said = child.readAllStandardOutput().toStdString();
        const std::string log = readersLines(child.readAllStandardError().toStdString());
        EXPECT_NE(said.find("refusal: " + row.refusal), std::string::npos) << said << log;
        EXPECT_LE(log.size(), size_t(64) << 10);
        EXPECT_EQ(log.find('\033'), std::string::npos);
        const auto logged = log.find(row.logged);
        ASSERT_NE(logged, std::string::npos) << log;
        long mapped = 0, allocated = 0;
        if (sscanf(log.c_str() + logged, "stand-in decoder: mapped %ld MB growing down, then allocated %ld MB", &mapped,
                   &allocated) == 2) {
            EXPECT_LT(allocated, 400) << "its data ceiling held";
        }
    }
}

// A reader slow to start (a machine short of memory) spends its start before it takes the
// request: a small photo is read though that start cost more CPU than the photo may.
TEST(PictureReader, AReadersStartIsNotChargedToThePicture) {
    if (!inAProcessOfItsOwn()) return;
    QFile file(QString::fromStdString(standInPhoto().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_START_CPU", "2.5", 1);
    const PictureRead read = readPictureInReader(file, {PictureFormat::Jpeg, QSize(), false, 64, 1.0, false, kWhiteJpegSize});
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_START_CPU");
    EXPECT_FALSE(read.image.isNull()) << read.refusal;
}

// Run by the test below in a process of its own, under a data limit it sets for itself and its
// readers: reads a picture whose reader allocates without end, then one that fits.
TEST(PictureReader, ChildReadsUnderADataLimit) {
    if (childMode() != "data-limit") GTEST_SKIP() << "run by UnderAnInheritedDataLimitAPictureThatDoesNotFitIsRefusedForItsMemory";
    std::ifstream status("/proc/self/status");
    uint64_t kilobytes = 0;
    for (std::string line; std::getline(status, line);)
        if (sscanf(line.c_str(), "VmData: %lu kB", &kilobytes) == 1) break;
    const rlimit limit{(kilobytes << 10) + (uint64_t(512) << 20), (kilobytes << 10) + (uint64_t(512) << 20)};
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
    for (const char* hook : {"allocate", ""}) {
        setenv("MYVELTORA_PICTURE_READER_HOOK", hook, 1);
        QByteArray bytes = whiteJpeg();
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        // Asks for the most a picture may take, past what the limit leaves.
        const PictureRead read = readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, uint64_t(1) << 30, 0, false, kWhiteJpegSize});
        printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
    }
}

// Under a hard data limit the program was started with, a picture that does not fit below it is
// refused for its memory, not as a system where no reader can run, and the next is read.
TEST(PictureReader, UnderAnInheritedDataLimitAPictureThatDoesNotFitIsRefusedForItsMemory) {
    QProcess child;
    startCase(child, "ChildReadsUnderADataLimit", "data-limit");
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QString::fromStdString("refusal: " + pictureNeedsTooMuchMemory() + "\nrefusal: none\n")))
        << said.toStdString() << child.readAllStandardError().toStdString();
}

// An answer is the picture asked for, or nothing: every format Qt has, at the size asked, is taken
// only where the picture's decoder yields it, and an indexed one only with colours; each wrong size
// is refused, the sides swapped only where the decoder turned the picture a quarter; and an
// indexed picture whose pixels name colours past its table is caught once its pixels are in.
TEST(PictureReader, AnAnswerIsCheckedAgainstThePictureAsked) {
    const QSize asked(64, 48);
    constexpr uint64_t kMost = uint64_t(16) << 20;
    int taken = 0;
    for (int at = QImage::Format_Mono; at < QImage::NImageFormats; ++at) {
        const auto format = QImage::Format(at);
        SCOPED_TRACE(at);
        const bool indexed = format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
        for (const PictureFormat kind : {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Gif, PictureFormat::Bmp, PictureFormat::Webp}) {
            const AskedPicture picture{kind, asked, false, kMost};
            for (const int colors : {0, 1, 2}) {
                const bool sound = decoderYields(kind, format) && (indexed ? colors > 0 : colors == 0);
                EXPECT_EQ(imageOfAnswerHead(answerHead(asked, format, colors), picture).has_value(), sound) << colors;
                taken += sound;
            }
            for (const QSize wrong : {QSize(65, 48), QSize(64, 49), QSize(63, 48), QSize(48, 64), QSize(1, 1)})
                EXPECT_FALSE(imageOfAnswerHead(answerHead(wrong, format, indexed ? 2 : 0), picture)) << wrong.width();
            PictureAnswerHead longer = answerHead(asked, format, indexed ? 2 : 0);
            longer.pixelBytes += 4;
            EXPECT_FALSE(imageOfAnswerHead(longer, picture));
        }
    }
    EXPECT_GT(taken, 20) << "each decoder's own formats are taken";
    // Turned a quarter, its sides swap; turned a half, or not turned at all, they do not.
    PictureAnswerHead turned = answerHead(asked.transposed(), QImage::Format_RGB32, 0);
    turned.transformation = QImageIOHandler::TransformationRotate90;
    EXPECT_TRUE(imageOfAnswerHead(turned, {PictureFormat::Jpeg, asked, true, kMost}));
    EXPECT_FALSE(imageOfAnswerHead(turned, {PictureFormat::Jpeg, asked, false, kMost}));
    turned.transformation = QImageIOHandler::TransformationRotate180;
    EXPECT_FALSE(imageOfAnswerHead(turned, {PictureFormat::Jpeg, asked, true, kMost}));
    // Colours for each index its pixels use: a row's bits past its width (33 pixels: the rest of
    // its fifth byte, and three more) are no pixel's.
    const struct {
        QImage::Format format;
        uchar lastPixel, pastTheLast;  // in the fifth byte
    } indexed[] = {{QImage::Format_Indexed8, 0, 0}, {QImage::Format_Mono, 0x80, 0x7f}, {QImage::Format_MonoLSB, 0x01, 0xfe}};
    for (const auto& row : indexed) {
        SCOPED_TRACE(row.format);
        const QSize odd(33, 5);
        auto image = imageOfAnswerHead(answerHead(odd, row.format, 1), {PictureFormat::Png, odd, false, kMost});
        ASSERT_TRUE(image);
        image->fill(0);
        for (int y = 0; y < odd.height(); ++y) {
            image->scanLine(y)[image->bytesPerLine() - 1] = 0xff;
            image->scanLine(y)[4] |= row.pastTheLast;
        }
        EXPECT_TRUE(colorsCoverPixels(*image));
        if (row.format == QImage::Format_Indexed8) image->scanLine(4)[32] = 1;
        else image->scanLine(4)[4] |= row.lastPixel;
        EXPECT_FALSE(colorsCoverPixels(*image));
    }
}

// A damaged palette BMP whose pixels name colours past its table (4 × 2, two colours, an index 5),
// which its decoder hands on as they are, is read with those pixels black, not refused as an
// answer without its colours (nor drawn from whatever follows its table).
TEST(PictureReader, APalettePicturesIndexesPastItsTableAreReadBlack) {
    QByteArray bytes = QByteArray::fromHex(
        "424d46000000000000003e000000280000000400000002000000010008000000000008000000130b0000130b00000200000002"
        "0000000000ff00ff0000000001050100010501");
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const PictureRead read = readPictureInReader(device, {PictureFormat::Bmp, QSize(), false, 64, 2, false, QSize(4, 2)});
    ASSERT_FALSE(read.image.isNull()) << read.refusal;
    EXPECT_EQ(read.image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(read.image.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(read.image.pixel(2, 1), qRgb(0, 0, 0));
}

// The picture's bytes with an answer for the stand-in decoder to forge (tests/support/StandInDecoder.c).
QByteArray withForgedAnswer(QByteArray picture, const PictureAnswerHead& head) {
    picture.append("\xff\xfe\x00\x00MVFORGE", 11);
    picture.append(reinterpret_cast<const char*>(&head), sizeof head);
    return picture;
}

// Run by the test below in a process of its own: reads each forged answer's picture with the
// stand-in preloaded into its readers, then a sound one, and prints what came of each.
TEST(PictureReader, ChildReadsForgedAnswers) {
    if (childMode() != "forged") GTEST_SKIP() << "run by AForgedAnswerIsRefusedInWordsAndTheProgramGoesOn";
    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_FORGE", "table", 1);
    const QSize size = kWhiteJpegSize;
    const struct {
        PictureFormat kind;
        PictureAnswerHead head;
    } rows[] = {
        {PictureFormat::Png, answerHead(size, QImage::Format_Indexed8, 0)},
        // Its pixels (0xff) past its one colour.
        {PictureFormat::Png, answerHead(size, QImage::Format_Indexed8, 1)},
        {PictureFormat::Png, answerHead(size, QImage::Format_Mono, 0)},
        {PictureFormat::Png, answerHead(size, QImage::Format_RGB16, 0)},
        {PictureFormat::Jpeg, answerHead(size, QImage::Format_ARGB32, 0)},
        {PictureFormat::Jpeg, answerHead(QSize(65, 48), QImage::Format_RGB32, 0)},
        {PictureFormat::Jpeg, answerHead(size.transposed(), QImage::Format_RGB32, 0)},
        // The most its memory allows: 8000 × 5000 in 64 bits.
        {PictureFormat::Png, answerHead(QSize(8000, 5000), QImage::Format_RGBA64, 0)},
        // Sound: its pixels white.
        {PictureFormat::Jpeg, answerHead(size, QImage::Format_RGB32, 0)},
    };
    for (const auto& row : rows) {
        QByteArray bytes = withForgedAnswer(row.kind == PictureFormat::Jpeg ? whiteJpeg() : whitePng(), row.head);
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        const PictureRead read = readPictureInReader(device, {row.kind, QSize(), false, uint64_t(384) << 20, 2, false, size});
        printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
    }
    unsetenv("MYVELTORA_STAND_IN_FORGE");
    QByteArray bytes = whitePng();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const PictureRead read = readPictureInReader(device, {PictureFormat::Png, QSize(), false, 64, 2, false, size});
    printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
}

// A reader whose picture's code answers with what is not the picture asked for (an indexed one
// without its colours, a format its decoder never yields, another size, the largest its memory
// allows) has its answer refused in words, and the next picture is read.
TEST(PictureReader, AForgedAnswerIsRefusedInWordsAndTheProgramGoesOn) {
    QProcess child;
    startCase(child, "ChildReadsForgedAnswers", "forged");
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    const QString refused = QString::fromStdString("refusal: " + pictureReaderAnsweredNoPicture() + "\n");
    EXPECT_EQ(said.count(refused), 8) << said.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(said.count("refusal: none\n"), 2) << said.toStdString();
    EXPECT_EQ(child.exitCode(), 0);
}

// Seccomp filters a process holds (its status record's "Seccomp_filters").
long filtersOf(const std::filesystem::path& process) {
    std::ifstream record(process / "status");
    for (std::string line; std::getline(record, line);)
        if (line.starts_with("Seccomp_filters:")) return std::stol(line.substr(16));
    return -1;
}

// The one reader kept waiting after its picture (it has loaded its filter, on top of any it
// inherited), not the spare started beside it; none when there is not exactly one.
std::optional<test::ChildProcess> readerThatTookAPicture() {
    const long inherited = filtersOf("/proc/self");
    std::optional<test::ChildProcess> found;
    for (const auto& reader : test::childProcesses()) {
        if (filtersOf(reader.folder) <= inherited) continue;
        if (found) return std::nullopt;
        found = reader;
    }
    return found;
}

// Every thread of a reader that has taken a picture is under its filter, with no-new-privileges:
// Qt's pool's threads too, made before it.
TEST(PictureReader, EveryThreadOfAReaderIsHeldByItsFilter) {
    if (!inAProcessOfItsOwn()) return;
    QByteArray bytes = whiteJpeg();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    // Kept for a run, it waits for the next picture.
    ASSERT_FALSE(readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, 2, true, kWhiteJpegSize}).image.isNull());
    const auto reader = readerThatTookAPicture();
    ASSERT_TRUE(reader);
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator(reader->folder / "task")) {
        std::ifstream record(task.path() / "status");
        const std::string status((std::istreambuf_iterator<char>(record)), std::istreambuf_iterator<char>());
        EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << task.path();
        EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << task.path();
        ++threads;
    }
    EXPECT_GE(threads, 1 + kPictureReaderPoolThreads);
}

// A reader kept for a run that writes an answer before it is asked (black pixels, in a head that
// would pass every check of the next picture's) is never taken at its word: ended when its bytes
// wait before the request, or when they come in place of its mark that it took it. The next
// picture is read white, or refused; the one after it is read.
TEST(PictureReader, AnAnswerWrittenAheadIsNotTakenForTheNextPicture) {
    if (!inAProcessOfItsOwn()) return;
    const auto readInTheRun = [](const char* hook) {
        setenv("MYVELTORA_PICTURE_READER_HOOK", hook, 1);
        QByteArray bytes = whiteJpeg();
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        return readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, 2, true, kWhiteJpegSize});
    };
    const PictureRead first = readInTheRun("answer-ahead");
    ASSERT_FALSE(first.image.isNull()) << first.refusal;
    const PictureRead next = readInTheRun("");
    if (next.image.isNull()) EXPECT_EQ(next.refusal, pictureReaderStopped());
    else EXPECT_GT(qGray(next.image.pixel(32, 24)), 192) << "not the answer written ahead";
    const PictureRead after = readInTheRun("");
    unsetenv("MYVELTORA_PICTURE_READER_HOOK");
    ASSERT_FALSE(after.image.isNull()) << after.refusal;
    EXPECT_GT(qGray(after.image.pixel(32, 24)), 192);
}

// A reader the system refuses its threads (a low limit on processes) ends at once, and the
// picture is refused with words that say so, not left to the clock.
TEST(PictureReader, AReaderRefusedItsThreadsSaysSo) {
    if (!inAProcessOfItsOwn()) return;
    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_NO_THREADS", "1", 1);
    QByteArray bytes = whiteJpeg();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const PictureRead read = readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, 2, false, kWhiteJpegSize});
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_NO_THREADS");
    EXPECT_EQ(read.refusal, noPictureCanBeReadHere(readerRefusedThreads()));
}

// The stand-in decoder preloaded into the readers started from now on, told `variable`=`value`.
void preloadStandIn(const char* variable, const std::string& value) {
    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv(variable, value.c_str(), 1);
}

PictureRead readWhiteJpeg(bool inARun) {
    QByteArray bytes = whiteJpeg();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, 2, inARun, kWhiteJpegSize});
}

// Reads pictures in a run, which keeps its readers waiting, until the readers listed satisfy
// `done`: as long as a reader may take to start under the sanitizers on a busy machine, and well
// within the wait for the case's own process.
bool readInARunUntil(const std::function<bool(const std::vector<test::ChildProcess>&)>& done) {
    for (int look = 0; look < 300; ++look) {
        if (const PictureRead read = readWhiteJpeg(true); read.image.isNull()) {
            ADD_FAILURE() << read.refusal;
            return false;
        }
        if (done(test::childProcesses())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

size_t living(const std::vector<test::ChildProcess>& readers) {
    return size_t(std::count_if(readers.begin(), readers.end(), [](const auto& reader) { return reader.state != 'Z'; }));
}

// A reader whose check of itself fails for a cause of the moment (a thread came or went as it
// listed them) refuses that picture only: reading is not turned off, and the next is read.
TEST(PictureReader, AReadersCheckFailedForTheMomentRefusesThatPictureOnly) {
    if (!inAProcessOfItsOwn()) return;
    const std::string mark = (std::filesystem::temp_directory_path() / ("mv-hide-a-thread-" + std::to_string(getpid()))).string();
    std::filesystem::remove(mark);
    preloadStandIn("MYVELTORA_STAND_IN_HIDE_A_THREAD", mark);
    const PictureRead first = readWhiteJpeg(false), next = readWhiteJpeg(false);
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_HIDE_A_THREAD");
    std::filesystem::remove(mark);
    EXPECT_EQ(first.refusal, pictureReaderFailedItsCheck());
    EXPECT_FALSE(next.image.isNull()) << next.refusal;
}

// Under a limit on processes that leaves room for one reader, the spare a run starts is refused
// its threads, and so is the reader of a pick that comes while the run's reader waits idle: that
// one is ended to make room, and the pick is read.
TEST(PictureReader, APickUnderALimitOnProcessesMakesRoomForItsReader) {
    if (!inAProcessOfItsOwn()) return;
    preloadStandIn("MYVELTORA_STAND_IN_NO_THREADS", "beside-another");
    // The run's reader waits; the spare beside it has ended, refused.
    EXPECT_TRUE(readInARunUntil([](const auto& readers) { return readers.size() == 2 && living(readers) == 1; }));
    const PictureRead pick = readWhiteJpeg(false);
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_NO_THREADS");
    EXPECT_FALSE(pick.image.isNull()) << pick.refusal;
    EXPECT_TRUE(pick.byAFreshReader);
}

// A run's pictures after its first are read by the reader kept for it, which has read the others;
// a spare is kept ready beside the run, and the pick after it is read by that spare (it waits for
// no start, and nothing of the run's files has run in it), not by the run's reader.
TEST(PictureReader, ARunKeepsASpareReadyAndThePickAfterItIsReadByThatSpare) {
    if (!inAProcessOfItsOwn()) return;
    const PictureRead first = readWhiteJpeg(true), second = readWhiteJpeg(true);
    ASSERT_FALSE(first.image.isNull() || second.image.isNull()) << first.refusal << second.refusal;
    EXPECT_TRUE(first.byAFreshReader);
    EXPECT_FALSE(second.byAFreshReader);
    std::vector<test::ChildProcess> waiting;
    ASSERT_TRUE(readInARunUntil([&](const auto& readers) {
        waiting = readers;
        return readers.size() == 2 && living(readers) == 2;
    })) << "no spare beside the run's reader";
    const PictureRead pick = readWhiteJpeg(false);
    ASSERT_FALSE(pick.image.isNull()) << pick.refusal;
    EXPECT_TRUE(pick.byAFreshReader);
    // A reader waiting before the pick was taken for it (and ended, once its teardown is through),
    // not one started for it.
    const auto oneEnded = [&] {
        return std::any_of(waiting.begin(), waiting.end(), [](const auto& reader) {
            return !std::filesystem::exists(reader.folder) || test::statAfterName(reader.folder)[0] == 'Z';
        });
    };
    for (int look = 0; look < 3000 && !oneEnded(); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(oneEnded());
}

// Every sound picture of the corpus is read in its reader as it is asked: at its own size and
// reduced, turned by its orientation or not.
TEST(PictureReader, EverySoundPictureIsReadAsAsked) {
    for (const auto& entry : std::filesystem::directory_iterator(MV_PICTURE_CORPUS)) {
        SCOPED_TRACE(entry.path().filename().string());
        for (const double side : {0.0, 24.0})
            for (const bool upright : {false, true}) {
                const ReducedImage read = readReducedImage(entry.path(), side, upright);
                EXPECT_TRUE(read.image) << read.refusal << " at " << side << (upright ? " upright" : "");
            }
    }
}

// A run's ceilings are rounded up to steps, never past the most a picture may take: its CPU and
// the memory its decoder may take.
TEST(PictureReader, ARunsCeilingsNeverPassTheirMost) {
    const double mostCpu = pictureReaderCpuSeconds(1e9, 1);
    for (const bool inARun : {false, true}) {
        SCOPED_TRACE(inARun);
        const PictureReaderCeilings ceilings =
            pictureReaderCeilings({PictureFormat::Jpeg, QSize(), false, kMostDecodeBytes - 1000, mostCpu - 0.1, inARun});
        EXPECT_LE(ceilings.cpuMilliseconds, uint32_t(std::lround(mostCpu * 1000)));
        EXPECT_LE(uint64_t(ceilings.allocationLimitMB) << 20, kMostDecodeBytes);
        const PictureReaderCeilings past =
            pictureReaderCeilings({PictureFormat::Jpeg, QSize(), false, kMostDecodeBytes * 2, mostCpu * 2, inARun});
        EXPECT_EQ(past.cpuMilliseconds, uint32_t(std::lround(mostCpu * 1000)));
        EXPECT_EQ(uint64_t(past.allocationLimitMB) << 20, kMostDecodeBytes);
    }
}

// The core the watch's tests crowd: the last this process may use.
int crowdedCore() {
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    int last = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &cores)) last = core;
    return last;
}

void keepToCrowdedCore() {
    cpu_set_t core;
    CPU_ZERO(&core);
    CPU_SET(crowdedCore(), &core);
    sched_setaffinity(0, sizeof core, &core);
}

// Threads of this process that keep the crowded core busy while they live.
class Crowd {
public:
    explicit Crowd(int threads) {
        for (int thread = 0; thread < threads; ++thread)
            threads_.emplace_back([this] {
                keepToCrowdedCore();
                while (!done_) {
                }
            });
    }
    ~Crowd() {
        done_ = true;
        for (auto& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> done_ = false;
    std::vector<std::thread> threads_;
};

// CPU a watched process works before it marks the request taken, in "takes-late".
constexpr double kWorkBeforeTaking = 2.0;

// Run by the tests below as a process watched like a reader, its socket at the reader's number: on
// the crowded core, it says it is ready and then works 0.3 s of CPU and answers ("works"), sleeps
// beside four threads of its own that keep the core busy ("sleeps-beside-workers"), or works
// kWorkBeforeTaking of CPU, marks the request taken and works on without end ("takes-late").
TEST(PictureReader, ChildIsWatched) {
    const std::string mode = childMode();
    if (mode != "works" && mode != "sleeps-beside-workers" && mode != "takes-late")
        GTEST_SKIP() << "run by the watch's tests";
    keepToCrowdedCore();
    std::optional<Crowd> workers;
    if (mode == "sleeps-beside-workers") workers.emplace(4);
    const auto cpu = [] {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    };
    const double start = cpu();
    ASSERT_EQ(write(3, "r", 1), 1);
    if (mode == "works") {
        while (cpu() - start < 0.3) {
        }
        ASSERT_EQ(write(3, "a", 1), 1);
    }
    if (mode == "takes-late") {
        while (cpu() - start < kWorkBeforeTaking) {
        }
        ASSERT_EQ(write(3, &kPictureRequestTaken, 1), 1);
        for (;;) asm volatile("" ::: "memory");
    }
    for (;;) pause();
}

// This test program started again as a process watched like a reader, told `mode`, `socket` at
// the reader's socket's number.
pid_t startWatched(const char* mode, int socket) {
    std::vector<std::string> variables{std::string(kChildMode) + "=" + mode};
    for (char** at = environ; *at; ++at) variables.emplace_back(*at);
    std::vector<char*> environment;
    for (auto& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string(), filter = "--gtest_filter=PictureReader.ChildIsWatched";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socket, 3);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// How a watched process ended: `mode` run on the core crowded by `crowd` threads of this one, and
// watched from the moment it said it is ready with no CPU ceiling and `clockSeconds`.
ReaderEnd watchedEnd(const char* mode, int crowd, double clockSeconds) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const Crowd crowding(crowd);
    const pid_t watched = startWatched(mode, pair[1]);
    close(pair[1]);
    char said = 0;
    pollfd ready{pair[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 120000), 1);
    EXPECT_EQ(read(pair[0], &said, 1), 1);
    ReaderWatch watch(watched, pair[0], nullptr, {0, clockSeconds});
    watch.receive(&said, 1);
    kill(watched, SIGKILL);
    waitpid(watched, nullptr, 0);
    close(pair[0]);
    return watch.ended();
}

// The watch counts a reader's clock without the time its decoding thread waited for a core: one
// that works 0.3 s of CPU on a core three others share is not slow for a clock ceiling of 0.6 s,
// though it takes four times its CPU or more to answer (on a machine so busy that it waits past
// the plain clock's backstop, it is held up). Its other threads' waits are not counted: one that
// sleeps while four threads of its own wait for the core is ended at its clock ceiling, as slow,
// not held off until the plain clock's backstop.
TEST(PictureReader, TheWatchCountsOnlyTheDecodingThreadsWaitsForACore) {
    EXPECT_NE(watchedEnd("works", 3, 0.6), ReaderEnd::TooLong);
    EXPECT_EQ(watchedEnd("sleeps-beside-workers", 0, 0.5), ReaderEnd::TooLong);
}

// A reader's CPU counts against the picture from its mark that it took the request, looked at
// while the request is pending: a new reader that works 2 s before its mark (its start) and then
// without end is ended at its CPU ceiling (0.3 s) after the mark, not at the first look after it.
// A reader kept for a run has long started and has read outside pictures: its CPU counts from the
// request's sending, so the same reader is ended at its CPU ceiling before it marks the request,
// not left to the clock's (60 s).
TEST(PictureReader, AReadersCpuCountsFromItsMarkOrForAKeptOneFromTheRequest) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept for a run" : "new");
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const pid_t watched = startWatched("takes-late", pair[1]);
        close(pair[1]);
        char said = 0;
        pollfd ready{pair[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 120000), 1);
        ASSERT_EQ(read(pair[0], &said, 1), 1);
        ReaderWatch watch(watched, pair[0], nullptr, {0.3, 60});
        EXPECT_EQ(watch.awaitTaken(kPictureRequestTaken, kept), !kept);
        if (!kept) {
            EXPECT_FALSE(watch.receive(&said, 1));
        }
        EXPECT_EQ(watch.ended(), ReaderEnd::TooLong);
        kill(watched, SIGKILL);
        rusage used{};
        ASSERT_EQ(wait4(watched, nullptr, 0, &used), watched);
        close(pair[0]);
        const double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        if (kept) {
            EXPECT_LT(cpu, kWorkBeforeTaking) << "ended by its CPU ceiling before its mark";
        } else {
            EXPECT_GE(cpu, kWorkBeforeTaking + 0.3) << "given its whole CPU ceiling after its mark";
        }
    }
}

// The child's own filter, as a container's: one that refuses seccomp filters, or new processes.
void refuseInThisProcess(const std::string& mode) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    ASSERT_TRUE(filter);
    ASSERT_EQ(seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1), 0);
    if (mode == "no-seccomp") {
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP)), 0);
    } else {
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(clone), 1,
                                   SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(fork), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(vfork), 0), 0);
    }
    ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(seccomp_load(filter), 0);
    seccomp_release(filter);
}

// Run by the test below in a process of its own: reads two pictures and prints what it was told.
TEST(PictureReader, ChildReadsTwoPictures) {
    const std::string mode = childMode();
    if (mode.empty()) GTEST_SKIP() << "run by WhereNoReaderCanRunEachPictureIsToldSoAndWhy";
    if (mode != "loader") refuseInThisProcess(mode);
    for (int picture = 0; picture < 2; ++picture) {
        QByteArray bytes = whiteJpeg();
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        const PictureRead read = readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, false, false, kWhiteJpegSize});
        printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
    }
}

// Run by the test below in a process of its own: reads a picture in a run, whose reader, kept for
// the run, sleeps once it has answered; prints the reader's id, and ends at once, without a word
// to it.
TEST(PictureReader, ChildEndsWhileItsReaderLingers) {
    if (childMode() != "ends") GTEST_SKIP() << "run by AReaderDiesWithTheProgram";
    setenv("MYVELTORA_PICTURE_READER_HOOK", "linger", 1);
    QByteArray bytes = whiteJpeg();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ASSERT_FALSE(readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, 0, true, kWhiteJpegSize}).image.isNull());
    const auto reader = readerThatTookAPicture();
    ASSERT_TRUE(reader);
    printf("reader: %s\n", reader->folder.filename().c_str());
    fflush(stdout);
    _exit(0);
}

// A reader dies with the program, however the program ends: here, one that lingers once it has
// answered, which would otherwise sleep for good, is gone the moment the program is.
TEST(PictureReader, AReaderDiesWithTheProgram) {
    QProcess child;
    startCase(child, "ChildEndsWhileItsReaderLingers", "ends");
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string said = child.readAllStandardOutput().toStdString();
    const auto at = said.find("reader: ");
    ASSERT_NE(at, std::string::npos) << said;
    const auto reader = std::filesystem::path("/proc") / said.substr(at + 8, said.find('\n', at) - at - 8);
    // Killed as its program ended: gone, or a zombie its new parent has yet to reap.
    char state = 'S';
    for (int tries = 0; tries < 600 && state != 'X' && state != 'Z'; ++tries) {
        const std::string fields = test::statAfterName(reader);
        state = fields.empty() ? 'X' : fields[0];
        if (state != 'X' && state != 'Z') std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(state == 'X' || state == 'Z') << reader;
    if (state != 'X' && state != 'Z') kill(std::stoi(reader.filename().string()), SIGKILL);
}

// Where the program was started through the dynamic loader, where the system refuses seccomp
// filters, or where it starts no new process, no reader can run: every picture is refused with one
// sentence that says so and why, not as a fault of the picture.
TEST(PictureReader, WhereNoReaderCanRunEachPictureIsToldSoAndWhy) {
    const struct {
        const char* mode;
        std::string why;
    } rows[] = {
        {"loader", readerStartedThroughLoader()},
        {"no-seccomp", readerNotAllowedToHoldItself()},
        {"no-processes", readerNotStarted(EAGAIN)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The leak check at exit starts a process of its own, which that system refuses.
        if (std::string(row.mode) == "no-processes")
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        startCase(child, "ChildReadsTwoPictures", row.mode, environment, std::string(row.mode) == "loader");
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString expected = QString::fromStdString("refusal: " + noPictureCanBeReadHere(row.why) + "\n");
        EXPECT_EQ(said.count(expected), 2) << said.toStdString();
        EXPECT_EQ(child.exitCode(), 0);
    }
}

}  // namespace
}  // namespace mv
