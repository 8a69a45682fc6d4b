// Writes the bundle's legal document: legalgen TEXT PDF sets the text file (its first line the
// heading, then one paragraph a line) on one Letter page (QT_QPA_PLATFORM=offscreen for fonts).
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/PDFContext.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: legalgen TEXT PDF\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "legalgen: cannot read %s\n", argv[1]);
        return 1;
    }
    QStringList paragraphs = QString::fromStdString(text.str()).split('\n', Qt::SkipEmptyParts);
    if (paragraphs.isEmpty()) {
        std::fprintf(stderr, "legalgen: %s is empty\n", argv[1]);
        return 1;
    }
    using namespace mv;
    constexpr float kWidth = 612, kHeight = 792, kMargin = 54, kBodySize = 11;
    CGPDFContext pdf(CGRectMake(0, 0, kWidth, kHeight));
    pdf.beginPage();
    pdf.drawText(paragraphs.takeFirst(), CGRectMake(kMargin, kMargin, kWidth - 2 * kMargin, 30), 18, true);
    // Each paragraph is measured in the body font so the next starts below it.
    QFont body = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    body.setPixelSize(int(kBodySize));
    const QFontMetricsF metrics(body);
    float y = kMargin + 40;
    for (const QString& paragraph : paragraphs) {
        const QRectF used = metrics.boundingRect(QRectF(0, 0, kWidth - 2 * kMargin, kHeight), Qt::TextWordWrap, paragraph);
        pdf.drawText(paragraph, CGRectMake(kMargin, y, kWidth - 2 * kMargin, float(used.height()) + 4), kBodySize, false);
        y += float(used.height()) + 12;
    }
    const std::vector<uint8_t> bytes = pdf.close();
    if (!writeFileAtomically(argv[2], bytes)) {
        std::fprintf(stderr, "legalgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
