/*
 * Reads and writes Qt's clipboard directly and turns its change signal into the pasteboard's
 * notification. The contents are not cached: each read asks the clipboard again. Only the type
 * names are remembered, in types_, so that clipboardChanged() can tell which of them have gone.
 */
#include "platform/graphics/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"

namespace mv {

namespace {

QString formatName(std::string_view type) {
    return QString::fromUtf8(type.data(), qsizetype(type.size()));
}

Value::Array currentTypes() {
    Value::Array types;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        for (const QString& format : data->formats()) types.emplace_back(format.toStdString());
    return types;
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    // Runs once, so the signal is connected once and each change posts a single notification.
    static const std::shared_ptr<UIPasteboard> general = [] {
        std::shared_ptr<UIPasteboard> made(new UIPasteboard);
        // Taken before connecting, so that the first change has a list to be compared with.
        made->types_ = currentTypes();
        // The connection must not own the pasteboard; a shared pointer in the lambda would keep it
        // alive as long as the connection lasts.
        std::weak_ptr<UIPasteboard> weak = made;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [weak] {
            if (auto pasteboard = weak.lock()) pasteboard->clipboardChanged();
        });
        return made;
    }();
    return general;
}

// Going from text/plain and text/html to text/plain and image/png lists both new types as added
// and text/html as removed.
void UIPasteboard::clipboardChanged() {
    Value::Array added = currentTypes();
    Value::Array removed;
    for (const Value& type : types_)
        if (std::find(added.begin(), added.end(), type) == added.end()) removed.push_back(type);
    // Copied before `added` is moved into userInfo below, and stored before posting, so that a
    // change made by an observer is compared with the current types.
    types_ = added;
    Value::Dictionary userInfo;
    if (!added.empty()) userInfo[UIPasteboardChangedTypesAddedKey] = Value(std::move(added));
    if (!removed.empty()) userInfo[UIPasteboardChangedTypesRemovedKey] = Value(std::move(removed));
    NotificationCenter::defaultCenter().postNotification(UIPasteboardChangedNotification, shared_from_this(),
                                                         std::move(userInfo));
}

bool UIPasteboard::containsPasteboardType(std::string_view type) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(formatName(type));
}

std::optional<Data> UIPasteboard::dataForPasteboardType(std::string_view type) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // An absent type gives nullopt, whereas a type present with no bytes gives empty Data.
    if (!data || !data->hasFormat(formatName(type))) return std::nullopt;
    const QByteArray bytes = data->data(formatName(type));
    return Data(bytes.begin(), bytes.end());
}

void UIPasteboard::setData(const Data& data, std::string_view type) {
    auto* contents = new QMimeData;
    // QByteArray copies the bytes here, so the clipboard does not depend on the caller's `data`.
    contents->setData(formatName(type), QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    QGuiApplication::clipboard()->setMimeData(contents);  // the clipboard takes ownership
}

std::optional<std::string> UIPasteboard::string() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void UIPasteboard::setString(const std::string& string) {
    // Like setData(), this replaces the whole contents, other types included.
    QGuiApplication::clipboard()->setText(QString::fromStdString(string));
}

}  // namespace mv
