// A turn of the device-link race, against the race's own servers: a turn that measured the
// server's answers gives its rate, and a turn whose replies were refused, whose requests got no
// reply, or that could not connect fails with what wrk reported instead of giving a rate.
#include "PeerRace.h"
#include "WrkLoad.h"

#include <gtest/gtest.h>

#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(WrkTurn, ATurnGivesARateOnlyWhenEveryRequestWasAnswered) {
    const mv::bench::WrkServers servers;
    ASSERT_EQ(servers.error(), "");
    // A port held by a socket that does not listen: connections to it are refused.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t silentPort = ntohs(address.sin_port);

    const mv::bench::WrkServers::Turn pinged = servers.load(servers.probePort(), 1, "1s", "/session/open", "/probe/ping");
    EXPECT_GT(pinged.perSecond, 0);
    EXPECT_GT(pinged.requests, 0);

    const struct {
        const char* what;
        uint16_t port;
        const char* first;
        const char* later;
        const char* failure;
    } failed[] = {
        {"nginx has no such file", servers.nginxPort(), "/missing", "/missing", "wrk's Non-2xx or 3xx responses: "},
        // The probe drops a connection that pings with no session, without a reply.
        {"pings with no session", servers.probePort(), "/probe/ping", "/probe/ping", "wrk's Socket errors: "},
        {"nothing listens", silentPort, "/", "/", "wrk gave no rate: unable to connect"},
    };
    for (const auto& turn : failed) {
        SCOPED_TRACE(turn.what);
        try {
            servers.load(turn.port, 2, "1s", turn.first, turn.later);
            ADD_FAILURE() << "the turn gave a rate";
        } catch (const mv::bench::RunFailed& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind(turn.failure, 0), 0u) << failure.what();
        }
    }
    close(silent);
}

}  // namespace
