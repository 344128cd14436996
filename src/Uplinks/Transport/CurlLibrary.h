#pragma once

#include "Reactive/Error.h"

#include <curl/curl.h>

#include <variant>

namespace scrivo {

// The libcurl functions the program calls. libcurl and the dozen libraries it
// pulls in (TLS, Kerberos, LDAP, SSH...) take a good part of the start-up
// time and memory, and the first window needs none of them: the library is
// loaded the first time a request or a URL needs it.
#define SCRIVO_CURL_FUNCTIONS(X)                                                                                       \
    X(global_init)                                                                                                     \
    X(easy_init)                                                                                                       \
    X(easy_cleanup)                                                                                                    \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(easy_strerror)                                                                                                   \
    X(multi_init)                                                                                                      \
    X(multi_cleanup)                                                                                                   \
    X(multi_add_handle)                                                                                                \
    X(multi_remove_handle)                                                                                             \
    X(multi_perform)                                                                                                   \
    X(multi_poll)                                                                                                      \
    X(multi_wakeup)                                                                                                    \
    X(multi_info_read)                                                                                                 \
    X(multi_strerror)                                                                                                  \
    X(slist_append)                                                                                                    \
    X(slist_free_all)                                                                                                  \
    X(url)                                                                                                             \
    X(url_set)                                                                                                         \
    X(url_get)                                                                                                         \
    X(url_cleanup)                                                                                                     \
    X(free)                                                                                                            \
    X(getdate)

struct CurlLibrary {
#define SCRIVO_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    SCRIVO_CURL_FUNCTIONS(SCRIVO_CURL_MEMBER)
#undef SCRIVO_CURL_MEMBER
};

// Loads the library of that soname and resolves every function above, or says
// why it could not.
std::variant<CurlLibrary, PlatformError> loadCurlLibrary(const char *soname);

// libcurl ("libcurl.so.4"), loaded once on first use, from any thread. Where
// it cannot be loaded, every function fails as libcurl itself does when it
// cannot start (no handles, CURLE_FAILED_INIT, ...), and curlLoadFailure()
// says why.
const CurlLibrary &curl();
const PlatformError *curlLoadFailure();

} // namespace scrivo
