#include "platform/graphics/PngRows.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <vector>

namespace mv {

namespace {

// The picture reduced as its rows come. Areas are measured exactly in integers: the picture's
// pixel x spans [x·w, (x+1)·w) and the reduced pixel X spans [X·W, (X+1)·W), for a picture W wide
// reduced to w (and the same down the rows), so each reduced pixel covers W·H of these units.
class RowReduction {
public:
    RowReduction(QSize from, QSize to, int channels)
        : from_(from), to_(to), channels_(channels), alpha_(channels % 2 == 0),
          image_(to, channels == 1 ? QImage::Format_Grayscale16 : alpha_ ? QImage::Format_RGBA64 : QImage::Format_RGBX64) {
        // Each reduced column's first picture column and the weights of the columns it covers.
        const int64_t W = from.width(), w = to.width();
        for (int64_t X = 0; X < w; ++X) {
            first_.push_back(int(X * W / w));
            starts_.push_back(weights_.size());
            for (int64_t x = X * W / w; x * w < (X + 1) * W; ++x)
                weights_.push_back(double(std::min((x + 1) * w, (X + 1) * W) - std::max(x * w, X * W)));
        }
        starts_.push_back(weights_.size());
        row_.resize(size_t(w) * size_t(channels_));
        for (auto& sums : sums_) sums.assign(row_.size(), 0);
    }
    bool ready() const { return !image_.isNull(); }

    // The picture's next row: `channels` values a pixel, alpha last.
    void add(const uint16_t* values) {
        const int c = channels_, colours = alpha_ ? c - 1 : c;
        for (int X = 0; X < to_.width(); ++X) {
            double* out = &row_[size_t(X) * size_t(c)];
            std::fill(out, out + c, 0.0);
            const uint16_t* in = values + size_t(first_[size_t(X)]) * size_t(c);
            for (size_t at = starts_[size_t(X)]; at < starts_[size_t(X) + 1]; ++at, in += c) {
                const double weight = weights_[at], alpha = alpha_ ? in[c - 1] * weight : weight;
                for (int k = 0; k < colours; ++k) out[k] += in[k] * alpha;
                if (alpha_) out[c - 1] += alpha;
            }
        }
        // Down the rows: the reduced rows this row covers, each finished once its area is full.
        const int64_t H = from_.height(), h = to_.height(), top = y_ * h, bottom = (y_ + 1) * h;
        for (int64_t Y = top / H; Y < h && Y * H < bottom; ++Y) {
            const double weight = double(std::min(bottom, (Y + 1) * H) - std::max(top, Y * H));
            std::vector<double>& sums = sums_[size_t(Y % 2)];
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += row_[i] * weight;
            if ((Y + 1) * H <= bottom) finish(int(Y), sums);
        }
        ++y_;
    }

    QImage image() && { return std::move(image_); }

private:
    static uint16_t level(double value) { return uint16_t(std::clamp(std::lround(value), 0L, 65535L)); }

    void finish(int Y, std::vector<double>& sums) {
        const double area = double(from_.width()) * double(from_.height());
        uchar* line = image_.scanLine(Y);
        for (int X = 0; X < to_.width(); ++X) {
            const double* s = &sums[size_t(X) * size_t(channels_)];
            if (channels_ == 1) {
                reinterpret_cast<uint16_t*>(line)[X] = level(s[0] / area);
                continue;
            }
            // Colours weighed by alpha come back straight.
            const double alpha = alpha_ ? s[channels_ - 1] : area, divisor = alpha > 0 ? alpha : 1;
            const int grey = channels_ <= 2;
            const double r = s[0], g = s[grey ? 0 : 1], b = s[grey ? 0 : 2];
            reinterpret_cast<QRgba64*>(line)[X] =
                QRgba64::fromRgba64(level(r / divisor), level(g / divisor), level(b / divisor), alpha_ ? level(alpha / area) : 65535);
        }
        std::fill(sums.begin(), sums.end(), 0.0);
    }

    const QSize from_, to_;
    const int channels_;
    const bool alpha_;
    QImage image_;
    std::vector<int> first_;
    std::vector<size_t> starts_;
    std::vector<double> weights_, row_;
    std::vector<double> sums_[2];
    int64_t y_ = 0;
};

void readBytes(png_structp png, png_bytep into, size_t count) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(into), qint64(count)) != qint64(count)) png_error(png, "the picture ends early");
}
void failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warned(png_structp, png_const_charp) {}

// What a read makes, kept where a long jump out of libpng leaves it whole.
struct RowsRead {
    std::unique_ptr<RowReduction> reduction;
    std::vector<uint16_t> row;
};

// libpng's reading of the picture to `size` into `read`; false where it refuses the picture. The
// long jump that refusal takes back here passes over nothing to be destroyed.
bool readRows(png_structp png, png_infop info, QIODevice& device, QSize size, RowsRead& read) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &device, readBytes);
    png_read_info(png, info);
    const QSize picture(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    if (!pngReadByRows(png_get_bit_depth(png, info), png_get_color_type(png, info), png_get_interlace_type(png, info)) ||
        size.isEmpty() || size.width() > picture.width() || size.height() > picture.height())
        return false;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) png_set_swap(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    read.reduction = std::make_unique<RowReduction>(picture, size, channels);
    read.row.resize(size_t(picture.width()) * size_t(channels));
    if (!read.reduction->ready()) return false;
    for (int y = 0; y < picture.height(); ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(read.row.data()), nullptr);
        read.reduction->add(read.row.data());
    }
    return true;
}

}  // namespace

bool pngReadByRows(uint8_t depth, uint8_t colour, uint8_t interlace) {
    return depth == 16 && (colour == 0 || colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

bool pngReadByRows(QIODevice& device) {
    const QByteArray head = device.peek(8 + 8 + 13);
    if (head.size() < 8 + 8 + 13) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    return pngReadByRows(bytes[24], bytes[25], bytes[28]);
}

QImage readPngByRows(QIODevice& device, QSize size) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    RowsRead read;
    const bool whole = info && readRows(png, info, device, size, read);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return whole ? std::move(*read.reduction).image() : QImage();
}

}  // namespace mv
