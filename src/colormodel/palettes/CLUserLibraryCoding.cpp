// The palette archive: the keys of a palette, and the classes that palette archives may hold.
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/palettes/PaletteFiles.h"
#include "colormodel/palettes/VersionOnePalettes.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace mv {

void registerPaletteCodingClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerCodingClass("CLUserLibrary", [] { return std::static_pointer_cast<Coding>(CLUserLibrary::create()); });
        registerCodingClass<CLUserColor>("CLUserColor");
        registerCodingClass<CLVoiceMemo>("CLVoiceMemo");
        // Version-1 archives.
        setClassForClassName("CLVoiceMemo", "VoiceMemo");
        registerCodingClass<VTUserLibrary>("VTUserLibrary");
        registerCodingClass<VTColor>("VTColor");
    });
}

void CLUserLibrary::encodeWithCoder(KeyedArchiver& coder) const {
    logSystem("   ");
    logSystemf("Encoding CLUserLibrary { %s, %s }", name().c_str(), uuid().c_str());
    coder.encodeObject(Value(uuid()), "uuid");
    coder.encodeObject(Value(name()), "name");
    if (auto address = addressString()) coder.encodeObject(Value(*address), "addressString");
    const auto photoName = extractionImageRelativePath();
    if (photoName) coder.encodeObject(Value(*photoName), "extractionImageRelativePath");
    coder.encodeObject(userColors_, "userColors");
    coder.encodeBool(hasLocation_, "hasLocation");
    if (hasLocation_)
        coder.encodeObject(Value(Value::Dictionary{{"latitude", location_.latitude}, {"longitude", location_.longitude}}),
                           "location");
    const auto tags = textTags();
    coder.encodeObject(Value(Value::Array(tags.begin(), tags.end())), "textTags");
    if (voiceMemo_) coder.encodeObject(std::shared_ptr<const Coding>(voiceMemo_), "voiceMemo");
    coder.encodeObject(Value(backgroundImagePath_), "backgroundImagePath");
    if (encodeExtractionImage_ && extractionImage_) {
        Data png = UIImagePNGRepresentation(extractionImage_.get());
        if (!png.empty()) coder.encodeObject(Value(std::move(png)), "extractionImageData");
    }
    if (!extractedColorCacheInfo_ && extractedColors_) {
        Value::Array references;
        for (const auto& colour : *extractedColors_)
            references.emplace_back(Value::Dictionary{{"fdid", colour->veltoraFandeckIdentifier},
                                                      {"dbid", colour->veltoraDatabaseIdentifier}});
        extractedColorCacheInfo_ = std::move(references);
    }
    if (extractedColorCacheInfo_) {
        extractedColors_.reset();
        coder.encodeObject(Value(*extractedColorCacheInfo_), "extractedColors");
    }
}

namespace {

// The photo at `path`, or nothing with why in `why`. Only a file is read: a pipe's read would wait for ever.
std::shared_ptr<UIImage> readExtractionImage(const std::filesystem::path& path, std::string& why) {
    std::error_code ec;
    Error error;
    std::optional<Data> bytes;
    if (std::filesystem::is_regular_file(path, ec)) bytes = readFile(path, &error);
    else error = posixError(ec ? ec.value() : EINVAL, path);
    auto image = bytes ? UIImage::imageWithData(*bytes) : nullptr;
    if (!image) {
        why = bytes ? "not a picture that can be shown" : std::strerror(int(error.code));
        logSystemf("The photo %s could not be read (%s); its palette keeps it", path.c_str(), why.c_str());
    }
    return image;
}

}  // namespace

void CLUserLibrary::initWithCoder(KeyedUnarchiver& coder) {
    // The factory made this a new palette (fresh uuid, memo and background). A palette archived
    // without a uuid keeps the fresh one, so that its file can be found again after a save.
    if (auto uuid = decodeStringForKey(coder, "uuid"); uuid && !uuid->empty()) setUuid(*uuid);
    setName(decodeStringForKey(coder, "name").value_or(""));
    if (const Value references = coder.decodeValueForKey("extractedColors"); references.isArray())
        extractedColorCacheInfo_ = *references.getArray();
    setAddressString(decodeStringForKey(coder, "addressString"));

    for (auto& entry : coder.decodeArrayOfObjectsOfClass<CLUserColor>("userColors")) {
        if (!entry->hasColor()) continue;
        takeEntry(entry);
        userColors_.push_back(std::move(entry));
    }

    hasLocation_ = coder.decodeBoolForKey("hasLocation");
    if (hasLocation_)
        if (const Value place = coder.decodeValueForKey("location"); place.isDictionary())
            setLocation({place["latitude"].toReal(), place["longitude"].toReal()});

    textTags_.set(decodeTextsForKey(coder, "textTags"));
    if (auto memo = coder.decodeObjectOfClass<CLVoiceMemo>("voiceMemo")) setVoiceMemo(std::move(memo));

    if (auto path = decodeStringForKey(coder, "backgroundImagePath")) setBackgroundImagePath(*path);

    // A photo carried in the archive (sent from another device) is kept as it came, in memory:
    // reading writes and removes no file, so a declined palette leaves nothing behind, and the
    // carried name of the sender's copy cannot make reading remove or show a photo of this
    // device's. Without one, the photo is this device's JPEG copy. One that cannot be shown keeps
    // its name, so that no save drops it and no sweep takes its file: a failed read is no damage,
    // and a refusal of the picture reader cannot be told from damage here. The next start reads it
    // again.
    const Value embedded = coder.decodeValueForKey("extractionImageData");
    const Data* bytes = embedded.getData();
    std::optional<std::string> photoName;
    if (bytes && !bytes->empty()) {
        carriedExtractionImageData_ = *bytes;
    } else if ((photoName = decodeStringForKey(coder, "extractionImageRelativePath"))) {
        const auto path = fileInFolder(extractionImageFolder(), *photoName);
        if (path.empty()) photoName.reset();
        else extractionImage_ = readExtractionImage(path, extractionImageUnread_);
    }
    setExtractionImageRelativePath(photoName);
    extractionImageOnDisk_ = photoName;
    extractionImageUnwritten_ = false;
    // Reading marks nothing for saving: a palette from another device is only looked at until the
    // user takes it (into a palette of this device's), and its uuid may name one of this device's
    // palettes, whose file it would overwrite.
    forgetMark();
}

}  // namespace mv
