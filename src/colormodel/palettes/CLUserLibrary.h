#pragma once
// One of the user's ten palettes (at most five entries, a name, tags, a voice memo, a place, a
// pin-board background and an extraction photo with the colours picked from it), and on the
// class side the process-wide list of the ten.
//
// Saving is lazy: a change only marks the palette (sync()), and syncLibrariesThatNeedIt() later
// writes every marked palette and then the palette index. Each palette is one keyed archive,
// "<uuid>.iupf" in the UserPalettes folder, written atomically, so an interrupted save leaves
// every file either as it was or as it became.
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/AtomicProperty.h"
#include "colormodel/palettes/CLUserColor.h"
#include "colormodel/palettes/CLVoiceMemo.h"
#include "colormodel/palettes/PaletteFiles.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/LocationCoordinate.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class UIImage;

// Posted (main thread) when a palette's file, or the file of their order, was changed by another
// program since this copy read or wrote it, and that version was kept aside for the user's:
// userInfo "palette" (the palette's name; absent for the order) and "keptAs" (the name the other
// version is kept under in the palette folder).
inline constexpr const char* kCLUserLibraryChangedElsewhereNotification = "CLUserLibraryChangedElsewhereNotification";

class CLUserLibrary : public Coding, public std::enable_shared_from_this<CLUserLibrary> {
public:
    using Ref = std::shared_ptr<CLUserLibrary>;

    // ---- The palette list ----
    // The palettes in display order; the first call builds the list (from the palette files, from
    // version-1 files, or as ten new palettes) and it is kept for the life of the process.
    static std::vector<Ref> userLibraries();
    // Writes every marked palette, then the index. A file that could not be written is said
    // (UnsavedChanges), its palette stays marked, and the save is tried again later: true only
    // when every marked palette and the index are on disk.
    static bool syncLibrariesThatNeedIt();
    static bool syncLibraryIndex();
    // The list becomes the sources (at most ten), filled up to ten with new palettes.
    static void createBasicUserPalettesFromSourceLibs(const std::vector<Ref>& sources);
    // The one-time conversion of version-1 palettes (run by the list build).
    static bool _updateUserPalettesDatabaseToVersion2();
    // What the list build found that the window says once: palette files that could not be read
    // (set aside as "NAME.damaged"), the order lost (the index damaged and set aside the same
    // way, or missing, empty or naming none of the palettes, so that the files' order stands),
    // and readable palettes past the ten the list holds, however they were ordered (set aside
    // as "NAME.unlisted"). Each with the name of the file it is kept under in the palette
    // folder, which is "NAME.damaged-2" and so on when a copy set aside before holds the first.
    // A file that could not be moved keeps its own name and is written over by nothing until the
    // next start: a damaged palette is left out of the list, a damaged index is not saved again.
    // A palette folder that could not be read (listed, or its index read) is never taken for an
    // empty one: the list is then ten empty palettes, nothing is written to the folder or removed
    // from it until the next start, and the notice holds why. A palette file or photo whose read
    // failed is no damage: it is left as it is and read again at the next start, a palette held
    // in its place meanwhile (isHeldUnread); a photo keeps its palette's name. A file the order
    // names that is missing keeps its place, taken by a new empty palette under its name.
    struct LoadNotice {
        enum class Order { Kept, IndexDamaged, IndexMissing };
        struct KeptFile {
            std::string name;      // in the palette folder
            std::string notMoved;  // why it could not be set aside; empty when it was
            bool operator==(const KeptFile&) const = default;
        };
        struct SetAside {
            std::string palette;  // the palette's name
            KeptFile file;
            bool pastTenth = false;  // named by the order past the tenth, else not named by it
            bool operator==(const SetAside&) const = default;
        };
        struct Unread {
            std::string file;     // in the palette folder, or the photo folder for a photo
            std::string why;      // the disk's answer
            std::string palette;  // for a photo, the name of its palette
            bool operator==(const Unread&) const = default;
        };
        std::vector<KeptFile> damaged;
        std::vector<Unread> unread;        // palette files
        std::vector<Unread> unreadPhotos;
        std::vector<std::string> missing;  // palette files the order names
        Order order = Order::Kept;
        KeptFile index;  // with IndexDamaged
        std::vector<SetAside> setAside;
        std::string unreadable;  // the disk's answer when the palette folder could not be read
        bool empty() const {
            return damaged.empty() && unread.empty() && unreadPhotos.empty() && missing.empty() && order == Order::Kept &&
                   setAside.empty() && unreadable.empty();
        }
    };
    static LoadNotice takeLoadNotice();
    static void addUserLibrary(const Ref& palette);
    static void removeUserLibrary(const Ref& palette);
    static void moveUserLibraryFromIndex(size_t from, size_t to);
    static std::string globallyUniqueIdentifier();
    static std::shared_ptr<UIImage> defaultBackgroundImage();

    static std::filesystem::path userPalettesFolder();
    static std::filesystem::path version1UserPalettesFolder();
    static std::filesystem::path userImagesFolder();
    static std::filesystem::path extractionImageFolder();
    static std::filesystem::path userPalettesFileIndexFilename();
    static std::filesystem::path version1UserPalettesFileIndexFilename();

    // Called after each file syncLibrariesThatNeedIt writes (every palette, then the index): lets
    // a test stop a save half-way.
    static void setFileWrittenHookForTesting(std::function<void(const std::filesystem::path&)> hook);

    // ---- One palette ----
    // A new palette; made outside the list build, it is marked for saving at once.
    static Ref create();

    std::vector<std::shared_ptr<CLUserColor>> userColors() const { return userColors_; }
    // The colour of every entry that resolves, in entry order.
    CLColorList colors() const;
    CLColorRef colorAtIndex(size_t index) const;
    std::shared_ptr<CLUserColor> userColorAtIndex(size_t index) const { return userColors_.at(index); }
    std::shared_ptr<CLUserColor> firstUserColor() const;
    // By identity; kCLNotFound when absent.
    size_t indexOfUserColor(const std::shared_ptr<CLUserColor>& entry) const;
    void setUserColors(std::vector<std::shared_ptr<CLUserColor>> entries);
    // The adding operations refuse a sixth entry.
    void addUserColor(const std::shared_ptr<CLUserColor>& entry);
    void insertUserColor(const std::shared_ptr<CLUserColor>& entry, size_t index);
    // Replaces the entry at `index`, or appends at index == count; no limit.
    void setUserColor(const std::shared_ptr<CLUserColor>& entry, size_t index);
    void moveUserColorAtIndex(size_t from, size_t to);
    // Ignored for kCLNotFound and indexes past the end.
    void removeUserColorAtIndex(size_t index);
    void removeAllUserColors();

    std::string uuid() const { return uuid_.get(); }
    void setUuid(std::string uuid) { uuid_.set(std::move(uuid)); }
    std::string name() const { return name_.get(); }
    void setName(std::string name) { name_.set(std::move(name)); }
    std::optional<std::string> addressString() const { return addressString_.get(); }
    void setAddressString(std::optional<std::string> address) { addressString_.set(std::move(address)); }
    CLLocationCoordinate2D location() const { return location_; }
    void setLocation(CLLocationCoordinate2D location);
    bool hasLocation() const { return hasLocation_; }
    void setHasLocation(bool has) { hasLocation_ = has; }
    std::vector<std::string> textTags() const { return textTags_.get(); }
    void addTextTag(const std::string& tag);
    void removeTextTag(const std::string& tag);
    std::shared_ptr<CLVoiceMemo> voiceMemo() const { return voiceMemo_; }
    void setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo);

    std::string backgroundImagePath() const { return backgroundImagePath_; }
    void setBackgroundImagePath(const std::string& path);
    // The bundle's background of that name, else the user's image in the images folder.
    std::filesystem::path _imagePath() const;
    std::shared_ptr<UIImage> backgroundImage();
    void setBackgroundImage(std::shared_ptr<UIImage> image) { backgroundImage_ = std::move(image); }
    std::shared_ptr<UIImage> backgroundImageThumbnail();
    void setBackgroundImageThumbnail(std::shared_ptr<UIImage> image) { backgroundImageThumbnail_ = std::move(image); }

    std::shared_ptr<UIImage> extractionImage() const { return extractionImage_; }
    // Holds the photo under a new JPEG name and marks the palette: the file is written with the
    // palette's archive, before it, and the old one removed once both are on disk.
    void setExtractionImage(std::shared_ptr<UIImage> image);
    std::optional<std::string> extractionImageRelativePath() const { return extractionImageRelativePath_.get(); }
    void setExtractionImageRelativePath(std::optional<std::string> name) { extractionImageRelativePath_.set(std::move(name)); }
    bool encodeExtractionImage() const { return encodeExtractionImage_; }
    void setEncodeExtractionImage(bool encode) { encodeExtractionImage_ = encode; }
    // The photo carried in the archive of a palette from another device, as it came: reading a
    // palette does not decode it (that may cost much), whoever takes the palette does, away from
    // the main thread, and hands the picture back with setCarriedExtractionImage, which keeps it
    // in memory only.
    const Data& carriedExtractionImageData() const { return carriedExtractionImageData_; }
    void setCarriedExtractionImage(std::shared_ptr<UIImage> image) { extractionImage_ = std::move(image); }
    bool isInLiveImageExtraction() const { return isInLiveImageExtraction_; }
    void setIsInLiveImageExtraction(bool live) { isInLiveImageExtraction_ = live; }
    // Resolved on demand from the stored references; colours that cannot be found are left out.
    CLColorList extractedColors();
    void setExtractedColors(CLColorList colors);
    // The stored form {"fdid", "dbid"} per colour, when that is what the palette holds.
    std::optional<Value::Array> extractedColorCacheInfo() const { return extractedColorCacheInfo_; }

    // Marks the palette for saving (unforced marks are ignored while the list is built).
    bool sync() { return syncWithForce(false); }
    bool syncWithForce(bool force);
    // Writes the palette's photo when it is new, then its archive, now; false, and said, when
    // either could not be written (a photo written for an archive that was not is removed).
    bool trueSync();
    // Whether the palette as it stands is in its files: not marked, nothing of it unsaved.
    bool isOnDisk() const;
    // Stands in the list for a file that could not be read: nothing is written over or removed
    // from it, and a change is said to be unsaved, until a start reads it.
    bool isHeldUnread() const { return unreadError_.has_value(); }
    void holdUnread(Error error) { unreadError_ = std::move(error); }
    // Why its photo could not be read at the start, its name kept; empty when it was.
    const std::string& extractionImageUnread() const { return extractionImageUnread_; }
    // The name its unsaved change goes by in UnsavedChanges.
    std::string unsavedKey() const;
    // Whose its unsaved change is: the program's for a palette the start made and nobody changed.
    ChangeBy madeBy() const;
    // Remembers the bytes of its archive's file as the list read them: a save that finds other
    // bytes there sets them aside (another program wrote them) before it writes the user's.
    void noteArchiveRead(Data bytes);
    // Removes the palette's archive and memo files and its mark; the list is left alone. An
    // archive that could not be removed is said and tried again with the palettes' saves.
    bool deletePalette();
    // Takes another palette's contents (with a new voice memo) and marks this one.
    void updateFromPalette(const CLUserLibrary& other);

    std::string description() const;

    // The palette handed to other software, its entries' colours in order: the swatch-exchange
    // file (none when its temporary file cannot be written or read back), the CGATS.17 Quark
    // library, the Corel text palette and the XML colour list of the online service.
    std::optional<Data> dataInAdobeSwatchExchangeFormat() const;
    Data dataInQuarkFormat() const;
    Data dataInCorelFormat() const;
    Data dataInVeltoraRadezazUdavorFormat() const;

    std::string classNameForArchiver() const override { return "CLUserLibrary"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // For create(): use create().
    CLUserLibrary() = default;

private:
    void takeEntry(const std::shared_ptr<CLUserColor>& entry);
    void unmark();
    // Only the mark: a palette read from an archive is not the one whose change may be unsaved,
    // whatever uuid it carries.
    void forgetMark();
    bool writeExtractionImage(const std::filesystem::path& path);
    bool removeArchive();
    static std::string defaultBackgroundImagePath();
    std::filesystem::path archivePath() const;

    AtomicProperty<std::string> uuid_;
    std::vector<std::shared_ptr<CLUserColor>> userColors_;
    AtomicProperty<std::string> name_;
    bool isInLiveImageExtraction_ = false;
    std::shared_ptr<UIImage> backgroundImageThumbnail_;
    std::shared_ptr<UIImage> backgroundImage_;
    std::string backgroundImagePath_;
    bool encodeExtractionImage_ = false;
    std::shared_ptr<UIImage> extractionImage_;
    Data carriedExtractionImageData_;
    AtomicProperty<std::optional<std::string>> extractionImageRelativePath_;
    // The photo the archive on disk names, and whether the one held is yet to be written.
    std::optional<std::string> extractionImageOnDisk_;
    bool extractionImageUnwritten_ = false;
    // Its archive's file as read or last written.
    std::optional<Data> archiveBytes_;
    std::optional<Error> unreadError_;
    std::string extractionImageUnread_;
    // Archiving turns resolved colours back into their stored form, so both are mutable.
    mutable std::optional<CLColorList> extractedColors_;
    mutable std::optional<Value::Array> extractedColorCacheInfo_;
    CLLocationCoordinate2D location_;
    bool hasLocation_ = false;
    AtomicProperty<std::optional<std::string>> addressString_;
    AtomicProperty<std::vector<std::string>> textTags_;
    std::shared_ptr<CLVoiceMemo> voiceMemo_;
};

}  // namespace mv
