#pragma once
// What the photo tests share: a Pictures folder of the test's own, pictures with coloured fields,
// guides of a chosen number of colour slots, and taps on alert and sheet buttons by title.
#include "colormodel/CLLibrary.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/view/Window.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

namespace mv::test {

// Points XDG_PICTURES_DIR at a fresh folder in the test's data root and answers it.
std::filesystem::path makePicturesFolder();
// Five vertical fields: red, green, blue, yellow and purple, left to right.
QImage fivePatchPicture(int width, int height);
// A guide of `slotCount` colour slots (one colour a page): six plain colours and one more at the last slot.
std::shared_ptr<CLLibrary> guideWithSlots(unsigned slotCount);
// The visible panel (alert or sheet) with a button of that title, tapped through the window.
void tapPanelButton(UIWindow& window, const std::string& title);
AlertPanel* visiblePanelWithButton(const std::string& title);

}  // namespace mv::test
