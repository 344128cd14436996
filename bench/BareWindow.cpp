// The limit the program's start-up is measured against: a bare Qt main window,
// built like the program (same compiler, flags and Qt), doing nothing else.
//
// Two fuller windows show the least a window like the program's costs:
//   --text      a menu with one item and one line of text, as any of the
//               program's windows has at least;
//   built with SCRIVO_BARE_NETWORK (linked with libcurl and the keyring
//   library, so built apart), that window, and once it is shown one HTTPS
//   request to the service (SCRIVO_SERVICE_HOST, SCRIVO_CONNECT_TO and
//   SCRIVO_CA_FILE, as the program reads them) and one read from the
//   keyring, as a logged-in start makes at least.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstring>

#ifdef SCRIVO_BARE_NETWORK
#include <qt6keychain/keychain.h>

#include <curl/curl.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

void requestTheService()
{
    const char *host = std::getenv("SCRIVO_SERVICE_HOST");
    const char *connectTo = std::getenv("SCRIVO_CONNECT_TO");
    const char *caFile = std::getenv("SCRIVO_CA_FILE");
    if (!host || !connectTo)
        return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *easy = curl_easy_init();
    const std::string url = std::string("https://") + host + "/";
    const std::string rule = std::string("::") + connectTo;
    curl_slist *rules = curl_slist_append(nullptr, rule.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, rules);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    if (caFile)
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
    curl_easy_perform(easy);
    // The connection stays open, as the program's stay in its pool.
    curl_slist_free_all(rules);
}

} // namespace
#endif

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef SCRIVO_BARE_NETWORK
    const bool text = true;
#else
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
#endif
    QMainWindow window;
    if (text) {
        window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
        window.setCentralWidget(new QLabel(QStringLiteral("Log in to continue")));
    }
    window.resize(1200, 740);
    window.show();
#ifdef SCRIVO_BARE_NETWORK
    QTimer::singleShot(0, [] {
        std::thread(requestTheService).detach();
        auto *read = new QKeychain::ReadPasswordJob(QStringLiteral("scrivo-bare-window"));
        read->setKey(QStringLiteral("session"));
        read->start();
    });
#endif
    return app.exec();
}
