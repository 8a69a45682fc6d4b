#pragma once
// What the tags and voice-memo screen of a palette colour asks of whoever shows it. The screen
// itself belongs to the palette workspace; the colour detail screen answers for its colour.
#include "colormodel/palettes/CLVoiceMemo.h"

#include <memory>
#include <string>

namespace mv {

class TextTagListController;

class TextTagListControllerDataSource {
public:
    virtual ~TextTagListControllerDataSource() = default;
    virtual size_t numberOfTagsInTextTagListController(TextTagListController* controller) = 0;
    virtual std::string textTagListControllerTagAtIndex(TextTagListController* controller, size_t index) = 0;
    virtual void textTagListControllerDidAddTag(TextTagListController* controller, const std::string& tag) = 0;
    virtual void textTagListControllerDidRemoveTag(TextTagListController* controller, const std::string& tag) = 0;
    // The memo to play or record into.
    virtual std::shared_ptr<CLVoiceMemo> textTagListControllerVoiceMemoForSelection(TextTagListController* controller) = 0;
    virtual void textTagListControllerDidFinishRecordingVoiceMemo(TextTagListController* controller) = 0;
};

}  // namespace mv
