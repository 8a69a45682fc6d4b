/*
 * Turns a server's JSON reply into a placemark, and a placemark's address dictionary into lines of
 * text. The parser refuses replies that are too large or unreadable, picks one value for each
 * address part and stores only those that are not empty. The formatter relies on the same keys and
 * skips what is absent, so a partial address yields no blank lines or stray separators.
 */
#include "platform/location/Placemark.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace mv {

namespace {

// A missing key and a value that is not a string both give an empty string, which joined() leaves
// out.
std::string field(const Value::Dictionary& address, const char* key) {
    auto it = address.find(key);
    const std::string* text = it == address.end() ? nullptr : it->second.getString();
    return text ? *text : std::string();
}

// Separators go only between parts that have text: "Bonn", "" and "53111" with a space give "Bonn
// 53111".
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// The first of the keys that the object holds as non-empty text, on one line: the lines of an
// address are ours to make.
std::string firstText(const QJsonObject& object, std::initializer_list<const char*> keys) {
    // The order of the keys is the order of preference. A value that is not text converts to an
    // empty string and the next key is tried.
    for (const char* key : keys) {
        QString text = object.value(key).toString();
        for (QChar& c : text)
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = ' ';
        // simplified() trims the ends and makes each run of white space one space, so a value of
        // blanks alone counts as empty.
        if (text = text.simplified(); !text.isEmpty()) return text.toStdString();
    }
    return {};
}

ReverseGeocodeResult failure(int code, std::string description) {
    return {std::nullopt, Error::withDescription(kCLErrorDomain, code, std::move(description))};
}

}  // namespace

// Gives up to three lines, such as "12 Main Street", "Springfield IL 62701" and the country. An
// address with none of the parts gives an empty string.
std::string ABCreateStringWithAddressDictionary(const Value::Dictionary& address, bool addCountryName) {
    std::vector<std::string> lines = {
        field(address, kABPersonAddressStreetKey),
        joined({field(address, kABPersonAddressCityKey), field(address, kABPersonAddressStateKey),
                field(address, kABPersonAddressZIPKey)},
               " "),
    };
    if (addCountryName) lines.push_back(field(address, kABPersonAddressCountryKey));
    return joined(lines, "\n");
}

ReverseGeocodeResult parseReverseGeocodeReply(std::string_view reply) {
    // Checked before parsing, so the work and memory spent on a reply stay bounded.
    if (reply.size() > kReverseGeocodeReplyLimit) return failure(kCLErrorNetwork, "The address server's reply is too large.");
    QJsonParseError parseError;
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reply.data(), qsizetype(reply.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(kCLErrorNetwork, "The address server's reply could not be read.");
    QJsonObject root = document.object();
    QJsonObject address = root.value("address").toObject();
    // A readable reply without an address is a different failure from an unreadable one: the
    // server answered, but knows no place there.
    if (address.isEmpty()) return failure(kCLErrorGeocodeFoundNoResult, "No address was found for this place.");

    CLPlacemark placemark;
    placemark.coordinate = {root.value("lat").toString().toDouble(), root.value("lon").toString().toDouble()};
    Value::Dictionary& d = placemark.addressDictionary;
    // Leaves empty parts out of the dictionary, which the emptiness test at the end depends on.
    auto put = [&](const char* key, std::string text) {
        if (!text.empty()) d[key] = Value(std::move(text));
    };
    // The number precedes the road, "12 Main Street"; with only one of them known, that one stands
    // alone.
    put(kABPersonAddressStreetKey,
        joined({firstText(address, {"house_number"}), firstText(address, {"road", "pedestrian", "footway", "path"})}, " "));
    // Places of different size name themselves under different keys, so the first one present
    // serves as the city.
    put(kABPersonAddressCityKey, firstText(address, {"city", "town", "village", "hamlet", "municipality"}));
    put(kABPersonAddressStateKey, firstText(address, {"state", "region", "county"}));
    put(kABPersonAddressZIPKey, firstText(address, {"postcode"}));
    put(kABPersonAddressCountryKey, firstText(address, {"country"}));
    // The code arrives in lower case: "de" is stored as "DE".
    put(kABPersonAddressCountryCodeKey, QString::fromStdString(firstText(address, {"country_code"})).toUpper().toStdString());
    // The address object can hold only keys that are not used here, which is as good as no
    // address.
    if (d.empty()) return failure(kCLErrorGeocodeFoundNoResult, "No address was found for this place.");
    return {std::move(placemark), {}};
}

}  // namespace mv
