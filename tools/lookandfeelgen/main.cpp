// Draws the artwork of the beta-testing SDK's screens (backgrounds, buttons, check boxes, the
// update badge) and writes the C++ table that carries them as Base64 text. Run once when the
// artwork changes: QT_QPA_PLATFORM=offscreen lookandfeelgen src/betasdk/TFLookAndFeelImages.cpp
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&, QSizeF)>;

// Makes an image of `points` times `scale` pixels, while the drawing works in points: 320 by 44 at
// scale 2 gives 640 by 88 pixels. An opaque image has no alpha channel, which JPEG could not
// store.
QImage draw(QSize points, int scale, bool opaque, const Drawing& drawing) {
    QImage image(points * scale, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The fill also leaves the area around round shapes
    // transparent in the PNG images.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lets one drawing serve both scales; a pen 1 point wide covers 2 pixels in an @2x image.
    painter.scale(scale, scale);
    drawing(painter, QSizeF(points));
    return image;
}

void tile(QPainter& p, QSizeF size) {
    p.fillRect(QRectF(QPointF(), size), QColor(38, 84, 124));
    p.setPen(QPen(QColor(52, 104, 148), 1));
    // Each line goes as far right as it goes down, so it slants at 45 degrees. A width of 160
    // gives 20 lines, starting at 0 to 152; what passes the right edge is clipped.
    for (qreal x = 0; x < size.width(); x += 8) p.drawLine(QPointF(x, 0), QPointF(x + size.height(), size.height()));
}

void titleBar(QPainter& p, QSizeF size) {
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(112, 120, 130));
    g.setColorAt(1, QColor(52, 58, 66));
    p.fillRect(QRectF(QPointF(), size), g);
    // Drawn after the gradient to cover its last point: at height 44, the strip from 43 to 44.
    p.fillRect(QRectF(0, size.height() - 1, size.width(), 1), QColor(24, 26, 30));
}

// Heights are taken from the width too, so the size has to be square. At 10 points the mark's bar
// runs from y 2 to 6 and its dot from 7 to 8, both 1 wide.
void badge(QPainter& p, QSizeF size) {
    p.setBrush(QColor(223, 70, 26));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(QPointF(), size));
    p.setBrush(Qt::white);
    const qreal w = size.width();
    p.drawRect(QRectF(w * 0.45, w * 0.2, w * 0.1, w * 0.4));
    p.drawRect(QRectF(w * 0.45, w * 0.7, w * 0.1, w * 0.1));
}

// The drawing runs after this function has returned, so it captures the colours and the label by
// value.
Drawing button(QColor top, QColor bottom, QString label) {
    return [=](QPainter& p, QSizeF size) {
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        QPainterPath shape;
        // The half-point inset keeps the outline whole: a pen 1 wide centred on 0.5 covers 0 to 1,
        // where on the edge itself half would be cut off.
        shape.addRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 5, 5);
        p.fillPath(shape, g);
        p.setPen(QPen(bottom.darker(140), 1));
        p.drawPath(shape);
        QFont font;
        font.setBold(true);
        // Rounded down, in points before scaling: height 25 gives 11 and height 44 gives 19,
        // doubled by the painter for @2x.
        font.setPixelSize(int(size.height() * 0.45));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(), size), Qt::AlignCenter, label);
    };
}

Drawing checkBox(bool selected) {
    return [=](QPainter& p, QSizeF size) {
        const QRectF box(QPointF(1, 1), size - QSizeF(2, 2));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 3, 3);
        if (!selected) return;
        p.setPen(QPen(QColor(30, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // At 17 by 16 the box spans (1, 1) to (16, 15), and the tick goes from (4, 8) down to
        // (7.5, 12) and up to (14, 3).
        p.drawPolyline(QPolygonF({QPointF(box.left() + 3, box.center().y()), QPointF(box.center().x() - 1, box.bottom() - 3),
                                  QPointF(box.right() - 2, box.top() + 2)}));
    };
}

// `points` is the size at scale 1, so an @2x entry repeats its partner's size; the scale does not
// follow from the name.
struct Entry {
    const char* name;
    QSize points;
    int scale;
    Drawing drawing;
};

QByteArray encode(const Entry& e) {
    // The ending decides the pixel format as well as the encoder. JPEG is saved at quality 90, PNG
    // at Qt's default (-1).
    const bool jpeg = QByteArray(e.name).endsWith(".jpg");
    const QImage image = draw(e.points, e.scale, jpeg, e.drawing);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, jpeg ? "JPG" : "PNG", jpeg ? 90 : -1);
    return bytes.toBase64();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before text can be drawn. It also takes its own options out
    // of argc, so the count is checked afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookandfeelgen OUTPUT.cpp\n");
        return 2;
    }
    const auto install = button(QColor(90, 170, 90), QColor(40, 120, 40), "Install");
    const auto submit = button(QColor(80, 140, 200), QColor(30, 90, 150), "Submit");
    const auto no = button(QColor(210, 80, 70), QColor(150, 30, 25), "No");
    const auto yes = button(QColor(90, 170, 90), QColor(40, 120, 40), "Yes");
    // In the order the SDK writes them.
    const Entry entries[] = {
        {"bg_bluetile@2x.jpg", {160, 160}, 2, tile},       {"bg_bluetile.jpg", {160, 160}, 1, tile},
        {"bg_titlebar@2x.jpg", {320, 44}, 2, titleBar},    {"bg_titlebar.jpg", {320, 44}, 1, titleBar},
        {"icon_updatealert@2x.png", {10, 10}, 2, badge},   {"icon_updatealert.png", {10, 10}, 1, badge},
        {"button_install.png", {80, 25}, 1, install},      {"button_install@2x.png", {80, 25}, 2, install},
        {"button_submitanswer.png", {122, 30}, 1, submit}, {"button_submitanswer@2x.png", {122, 30}, 2, submit},
        {"checkbox_selected.png", {17, 16}, 1, checkBox(true)},
        {"checkbox_selected@2x.png", {17, 16}, 2, checkBox(true)},
        {"checkbox_unselected.png", {17, 16}, 1, checkBox(false)},
        {"checkbox_unselected@2x.png", {17, 16}, 2, checkBox(false)},
        {"button_bigno.png", {130, 44}, 1, no},            {"button_bigno@2x.png", {130, 44}, 2, no},
        {"button_bigyes.png", {130, 44}, 1, yes},          {"button_bigyes@2x.png", {130, 44}, 2, yes},
    };
    // The array's size comes from the header's constant: fewer than the 18 entries would not
    // compile, and more would leave empty ones at the end.
    QByteArray out = "// Written by tools/lookandfeelgen: the SDK screens' images as Base64 text.\n"
                     "#include \"betasdk/TFLookAndFeel.h\"\n\nnamespace mv::betasdk {\n\n"
                     "const TFLookAndFeelImage kTFLookAndFeelImages[kTFLookAndFeelImageCount] = {\n";
    for (const Entry& e : entries) {
        const QByteArray text = encode(e);
        out += "    {\"" + QByteArray(e.name) + "\",\n";
        // The compiler joins adjacent literals, so the breaks do not alter the text: 200
        // characters become pieces of 96, 96 and 8.
        for (qsizetype at = 0; at < text.size(); at += 96) out += "     \"" + text.mid(at, 96) + "\"\n";
        out += "    },\n";
    }
    out += "};\n\n}  // namespace mv::betasdk\n";
    QFile file(argv[1]);
    // Opening empties an existing file, so it waits until all the text is ready.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "lookandfeelgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
