// A second run of the program as far as the micro-blog account goes: prints "authorized NAME"
// when the stored link is found again, else "not authorized". The test that runs it shares its
// data folder (MYVELTORA_HOME) and keyring.
#include <cstdio>

#include "online/twitteraccount/SMTwitter.h"
#include "platform/foundation/RunLoop.h"

int main() {
    mv::RunLoop::ensureApplication();
    auto account = mv::SMTwitter::twitter();
    if (account->isAuthorized())
        std::printf("authorized %s\n", account->whoami().value_or("--").c_str());
    else
        std::printf("not authorized\n");
    return 0;
}
