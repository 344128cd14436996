// Quits the way the program does while requests are starting: it opens the
// service's account details (what the account page does when it appears)
// several times over, lets the event loop turn once, stops the transport as
// the program does when its event loop ends, and leaves main with requests
// still being handed over. Pointed at a service through
// SCRIVO_SERVICE_HOST, SCRIVO_CONNECT_TO and SCRIVO_CA_FILE. A clean exit
// returns 0; a crash during exit shows as a signal or a sanitizer's status.

#include "Reactive/MainScheduler.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

using namespace scrivo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 8;
    for (int i = 0; i < requests; ++i)
        AccountUplink::getAccountDetails("s%3Aquit.sid")
            .subscribeOn(AccountUplink::backgroundScheduler())
            .observeOn(rx::mainScheduler())
            .subscribe([](PlumewayAccountDetails) {}, [](Error) {});
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int status = app.exec();
    HttpTransport::stop();
    return status;
}
