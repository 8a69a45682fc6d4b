/*
 * Turns push messages into length-prefixed frames and back, and JSON objects into dictionaries and
 * back. On the way in, received bytes are appended to the reader, next() cuts whole bodies out of
 * its buffer, and each body is then decoded separately. On the way out, a dictionary is encoded to
 * compact JSON and then framed. Payload files bypass the framing but share the decoder. Failures
 * come back as an empty optional or a frame with an error.
 */
#include "platform/push/PushFrames.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "platform/foundation/AtomicFile.h"

namespace mv {

Data encodePushFrame(std::string_view body) {
    const auto length = static_cast<uint32_t>(body.size());
    // The highest byte goes first: a body of 300 bytes gets the prefix 0, 0, 1, 44.
    Data frame{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

void PushFrameReader::append(std::span<const uint8_t> bytes) {
    // The remainder of an oversized frame is discarded before anything is buffered. With 60000
    // bytes left to skip, a chunk of 16384 is dropped whole and leaves 43616; bytes after the
    // skipped part begin the next frame's prefix.
    const size_t skipped = std::min(skipping_, bytes.size());
    skipping_ -= skipped;
    buffer_.insert(buffer_.end(), bytes.begin() + ptrdiff_t(skipped), bytes.end());
}

std::optional<PushFrameReader::Frame> PushFrameReader::next() {
    if (reportSkip_) {
        reportSkip_ = false;
        return Frame{{}, Error::withDescription(kPushChannelErrorDomain, kPushFrameTooLarge,
                                                "A push message over the size limit was dropped.")};
    }
    // While bytes are still to be skipped the buffer holds no frame start, and with fewer than
    // four bytes the length is not yet known.
    if (skipping_ > 0 || buffer_.size() < 4) return std::nullopt;
    // Each byte is widened before its shift, since a value of 128 or more shifted by 24 would not
    // fit an int.
    const size_t length = size_t(buffer_[0]) << 24 | size_t(buffer_[1]) << 16 | size_t(buffer_[2]) << 8 | buffer_[3];
    if (length > kMaxPushFrameLength) {
        // Drops the prefix and whatever part of the body has arrived, and leaves the rest to
        // append. For a length of 70000 with 10000 body bytes buffered, skipping_ becomes 60000. A
        // length of exactly 65536 is still accepted.
        const size_t here = std::min(length, buffer_.size() - 4);
        buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(4 + here));
        skipping_ = length - here;
        return Frame{{}, Error::withDescription(kPushChannelErrorDomain, kPushFrameTooLarge,
                                                "A push message over the size limit was dropped.")};
    }
    // Nothing is consumed until the whole body is there, so the prefix is simply read again on the
    // next call. A length of 0 yields a frame with an empty body and no error.
    if (buffer_.size() - 4 < length) return std::nullopt;
    Frame frame{std::string(buffer_.begin() + 4, buffer_.begin() + ptrdiff_t(4 + length)), std::nullopt};
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(4 + length));
    return frame;
}

namespace {

Value fromJSON(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
        return Value(json.toBool());
    case QJsonValue::Double: {
        const QVariant number = json.toVariant();
        // JSON has one number type; Qt's variant tells a whole number it kept as a 64-bit integer
        // from a double, so 3 becomes an integer and 3.5 a real.
        if (number.typeId() == QMetaType::LongLong) return Value(static_cast<long long>(number.toLongLong()));
        return Value(json.toDouble());
    }
    case QJsonValue::String:
        return Value(json.toString().toStdString());
    case QJsonValue::Array: {
        Value::Array array;
        for (const QJsonValue& element : json.toArray()) array.push_back(fromJSON(element));
        return Value(std::move(array));
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        std::vector<Value::Dictionary::value_type> entries;
        entries.reserve(size_t(object.size()));
        for (auto it = object.begin(); it != object.end(); ++it) entries.emplace_back(it.key().toStdString(), fromJSON(it.value()));
        return Value(Value::Dictionary::fromEntries(std::move(entries)));
    }
    // Null and undefined both become the null value.
    default:
        return Value();
    }
}

// The reverse of fromJSON for the types JSON has. Data, dates and UUIDs become strings and decode
// as strings, so a round trip does not restore their type.
QJsonValue toJSON(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool:
        return *value.getBool();
    case Value::Type::Integer:
        return qint64(*value.getInteger());
    case Value::Type::Real:
    case Value::Type::Decimal:
        // A decimal goes through a double, so digits beyond a double's precision are lost.
        return value.toReal();
    case Value::Type::String:
        return QString::fromStdString(*value.getString());
    case Value::Type::Data: {
        const Data& data = *value.getData();
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())).toBase64());
    }
    case Value::Type::Date:
        return QString::fromStdString(value.getDate()->description());
    case Value::Type::Uuid:
        return QString::fromStdString(value.getUuid()->string());
    case Value::Type::Array: {
        QJsonArray array;
        for (const Value& element : *value.getArray()) array.append(toJSON(element));
        return array;
    }
    case Value::Type::Dictionary: {
        QJsonObject object;
        for (const auto& [key, element] : *value.getDictionary()) object.insert(QString::fromStdString(key), toJSON(element));
        return object;
    }
    case Value::Type::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

}  // namespace

std::optional<Value::Dictionary> decodePushPayload(std::string_view json, Error* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &parseError);
    // An array at the top level parses without an error, so the object check is needed besides the
    // parse error. The two cases get different texts under one error code.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = Error::withDescription(
                kPushChannelErrorDomain, kPushPayloadNotJSON,
                parseError.error != QJsonParseError::NoError
                    ? "The push message is not JSON: " + parseError.errorString().toStdString() + " at " +
                          std::to_string(parseError.offset) + "."
                    : std::string("The push message is not a JSON object."));
        return std::nullopt;
    }
    Value root = fromJSON(QJsonValue(document.object()));
    return std::move(root.dictionary());
}

std::string encodePushPayload(const Value::Dictionary& payload) {
    const QByteArray json = QJsonDocument(toJSON(Value(payload)).toObject()).toJson(QJsonDocument::Compact);
    return json.toStdString();
}

std::optional<Value::Dictionary> readPushPayloadFile(const std::filesystem::path& file, Error* error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = posixError(errno, file);
        return std::nullopt;
    }
    // One byte past the limit tells a file that is too large, whatever it is (a device, a pipe).
    std::string bytes(kMaxPushPayloadFileSize + 1, '\0');
    size_t length = 0;
    // A read may return less than asked, above all from a pipe, so reading goes on until the end
    // of the file or a full buffer.
    while (length < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved because close may change errno before the error is built.
            const int saved = errno;
            ::close(fd);
            if (error) *error = posixError(saved, file);
            return std::nullopt;
        }
        if (n == 0) break;
        length += size_t(n);
    }
    ::close(fd);
    if (length > kMaxPushPayloadFileSize) {
        if (error)
            *error = Error::withDescription(kPushChannelErrorDomain, kPushPayloadFileTooLarge,
                                           "The file " + file.string() + " is larger than 1 MiB.");
        return std::nullopt;
    }
    // Cuts off the unused zero bytes, which the parser would otherwise see as garbage after the
    // JSON.
    bytes.resize(length);
    return decodePushPayload(bytes, error);
}

}  // namespace mv
