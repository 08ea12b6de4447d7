// kiv_test_server --operation=NAME --area=DIR --users=FILE [--connections=N] [--timeout=SECONDS]
//
// Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its standard output once it accepts,
// then serves N connections (1 by default) one after the other with the named operation in the
// document area DIR, authenticating users from FILE. Exits with the last serving status: 0 when
// the operation ran, 2 for a usage error, 3 when a session was not negotiated, 4 when the
// operation failed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/log/luzo_log.h"
#include "runtime/kiv_system.h"
#include "tests/serving/kiv_test_serving.h"

namespace {

bool option(const char* argument, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') {
        return false;
    }
    value = argument + length + 1;
    return true;
}

int listenOnLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// With KIV_TEST_SERVER_LOG set, every log line of the serving side goes to standard error.
void logToStandardError(const char* component, intptr_t, int32_t line, const char* message, uint8_t) {
    std::fprintf(stderr, "[server] %s:%d %s\n", component != nullptr ? component : "", line,
                 message != nullptr ? message : "");
}

}  // namespace

int main(int argc, char** argv) {
    std::string operation;
    std::string area;
    std::string users;
    std::string connections = "1";
    std::string timeout = "10";
    for (int i = 1; i < argc; ++i) {
        if (!option(argv[i], "--operation", operation) && !option(argv[i], "--area", area) &&
            !option(argv[i], "--users", users) && !option(argv[i], "--connections", connections) &&
            !option(argv[i], "--timeout", timeout)) {
            std::fprintf(stderr, "kiv_test_server: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const auto serve = ::kiv_testing::serving::kivTestServingFunction(operation);
    const int count = std::atoi(connections.c_str());
    if (serve == nullptr || area.empty() || users.empty() || count < 1) {
        std::fprintf(stderr, "kiv_test_server: usage: --operation=NAME --area=DIR --users=FILE\n");
        return 2;
    }
    ::_kiv::_rt::KivSystem::init();
    ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
    if (std::getenv("KIV_TEST_SERVER_LOG") != nullptr) {
        static const LUZOLogging table = {&logToStandardError, &logToStandardError, &logToStandardError,
                                          &logToStandardError, &logToStandardError, &logToStandardError,
                                          &logToStandardError, &logToStandardError, &logToStandardError};
        LUZOLogSetCallbackLogging(&table);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    uint16_t port = 0;
    const int listening = listenOnLoopback(port);
    if (listening < 0) {
        std::perror("kiv_test_server: listen");
        return 2;
    }
    std::printf("PORT %u\n", port);
    std::fflush(stdout);
    int status = 0;
    for (int served = 0; served < count; ++served) {
        const int accepted = ::accept(listening, nullptr, nullptr);
        if (accepted < 0) {
            std::perror("kiv_test_server: accept");
            status = 2;
            break;
        }
        ::kiv_testing::serving::KivTestServingContext context;
        context.descriptor = accepted;
        context.usersFile = users;
        context.transportTimeout = static_cast<unsigned int>(std::atoi(timeout.c_str()));
        context.responder.addDocumentRootProperty("area", false, area, 2, false, true, true, true, true);
        context.responder.setMaximumAuthenticationTries(3);
        status = serve(context);
    }
    ::close(listening);
    ::_kiv::_rt::KivSystem::teardown();
    return status;
}
