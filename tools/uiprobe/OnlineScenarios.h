#pragma once
#include <filesystem>

namespace mv {

// `uiprobe scenario account --out DIR`: the web account's screens of the settings worked with
// touches against the web-account stand-in; 0 when every step showed what it should.
int runAccountScenario(const std::filesystem::path& out);
// `uiprobe scenario social-links --out DIR`: the Facebook and Twitter link screens against their
// stand-ins (in a widget application: the sign-in pages are web views).
int runSocialLinksScenario(const std::filesystem::path& out);
// `uiprobe scenario share --out DIR`: the palette's share screen from the action sheet.
int runShareScenario(const std::filesystem::path& out);

}  // namespace mv
