#pragma once
// Palettes of the program's first version, only ever read: one keyed archive per palette in the
// "up" folder and an index "up.idx", converted once into palettes of today's form.
#include "colormodel/palettes/CLUserLibrary.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class VTColor : public Coding {
public:
    // Today's guide name for a first-version guide name; none (logged) for a name not in the table.
    static std::optional<std::string> convertOldFandeckNameToNewFandeckName(std::string_view name);
    // An entry for the same guide colour, looked up by its number; null when it cannot be found.
    std::shared_ptr<CLUserColor> convertToCLUserColor() const;

    std::string number;
    std::string name;
    std::string libraryName;
    std::shared_ptr<CLVoiceMemo> voiceMemo;

    std::string classNameForArchiver() const override { return "VTColor"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class VTUserLibrary : public Coding {
public:
    // A new palette with the same contents; entries that cannot be converted are dropped.
    CLUserLibrary::Ref convertToCLUserLibrary() const;

    std::string uuid;
    std::vector<std::shared_ptr<VTColor>> colors;
    std::string name;
    std::string backgroundImagePath;
    CLLocationCoordinate2D location;
    bool hasLocation = false;
    std::optional<std::string> addressString;

    std::string classNameForArchiver() const override { return "VTUserLibrary"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override;
};

}  // namespace mv
