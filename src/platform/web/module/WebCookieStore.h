#pragma once
// The cookies the engine's profile keeps (in memory for the run), as the module's interface
// hands them to the program.
#include <string>

namespace mv {

// Starts following the profile's cookies; the engine setup calls it before the first page.
void followWebCookies();
void deleteFollowedCookiesForHost(const std::string& host);
int followedCookieCountForHost(const std::string& host);

}  // namespace mv
