// A stand-in for the service, to try the whole program without an account:
// the login routes for one demo writer and a publication with a few posts
// that remembers what is written, published and deleted, over TLS on
// 127.0.0.1. scripts/run --local-service starts it and points the program at
// it through SCRIVO_SERVICE_HOST, SCRIVO_CONNECT_TO and SCRIVO_CA_FILE.
//
// It prints three lines, "host=…", "connect-to=…" and "ca-file=…", then serves
// until it gets SIGINT or SIGTERM.

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Uplinks/Transport/ServiceHost.h"

#include <csignal>
#include <iostream>

using namespace scrivo;
using namespace scrivo::testing;

int main()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so every thread leaves them to sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string host = "plumeway.test";
    ServiceHost::setForTesting(host, "", "");

    FakeService fake;
    fake.start();
    LoginAccount demo;
    demo.email = "demo@plumeway.test";
    demo.password = "demo";
    addLoginRoutes(fake, demo);
    DemoPublication publication;
    publication.install(fake);

    std::cout << "host=" << host << "\n"
              << "connect-to=" << fake.connectTo() << "\n"
              << "ca-file=" << fake.caFile() << std::endl;
    std::cerr << "Local service ready: log in with " << demo.email << " and the password \"" << demo.password
              << "\"." << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    fake.stop();
    return 0;
}
