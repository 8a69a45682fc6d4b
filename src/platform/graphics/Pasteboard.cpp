#include "platform/graphics/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace mv {

namespace {

QString formatName(std::string_view type) {
    return QString::fromUtf8(type.data(), qsizetype(type.size()));
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    static const std::shared_ptr<UIPasteboard> general(new UIPasteboard);
    return general;
}

bool UIPasteboard::containsPasteboardType(std::string_view type) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(formatName(type));
}

std::optional<Data> UIPasteboard::dataForPasteboardType(std::string_view type) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(formatName(type))) return std::nullopt;
    const QByteArray bytes = data->data(formatName(type));
    return Data(bytes.begin(), bytes.end());
}

void UIPasteboard::setData(const Data& data, std::string_view type) {
    auto* contents = new QMimeData;
    contents->setData(formatName(type), QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    QGuiApplication::clipboard()->setMimeData(contents);  // the clipboard takes ownership
}

std::optional<std::string> UIPasteboard::string() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void UIPasteboard::setString(const std::string& string) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(string));
}

}  // namespace mv
