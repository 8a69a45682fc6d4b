#pragma once
// The cookies the web views keep (the engine's profile, in memory for the run).
#include <string>

namespace mv {

// Deletes every cookie kept for the host: those set by it alone and those of a domain it
// belongs to.
void deleteWebCookiesForHost(const std::string& host);

// How many cookies are kept for the host, as deleteWebCookiesForHost would find them.
int webCookieCountForHost(const std::string& host);

}  // namespace mv
