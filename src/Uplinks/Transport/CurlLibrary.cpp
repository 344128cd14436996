#include "Uplinks/Transport/CurlLibrary.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace scrivo {

namespace {

// The soname opened on first use; loadCurlLibrary itself takes any soname.
constexpr const char *curlSoname = "libcurl.so.4";
constexpr const char *unavailable = "libcurl could not be loaded; nothing can be sent to the service.";

// What a missing library answers: each function fails as libcurl does when it
// cannot start, so every caller takes the road it already has for that.
namespace missing {
CURLcode global_init(long) { return CURLE_FAILED_INIT; }
CURL *easy_init() { return nullptr; }
void easy_cleanup(CURL *) {}
CURLcode easy_setopt(CURL *, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode easy_getinfo(CURL *, CURLINFO, ...) { return CURLE_FAILED_INIT; }
const char *easy_strerror(CURLcode) { return unavailable; }
CURLM *multi_init() { return nullptr; }
CURLMcode multi_cleanup(CURLM *) { return CURLM_BAD_HANDLE; }
CURLMcode multi_add_handle(CURLM *, CURL *) { return CURLM_BAD_HANDLE; }
CURLMcode multi_remove_handle(CURLM *, CURL *) { return CURLM_BAD_HANDLE; }
// *running is set to 0 so a caller that loops until no transfer is left running stops after one
// turn.
CURLMcode multi_perform(CURLM *, int *running) { *running = 0; return CURLM_BAD_HANDLE; }
CURLMcode multi_poll(CURLM *, curl_waitfd *, unsigned int, int, int *) { return CURLM_BAD_HANDLE; }
CURLMcode multi_wakeup(CURLM *) { return CURLM_BAD_HANDLE; }
// *queued = 0 and a null message end any loop that drains the message queue.
CURLMsg *multi_info_read(CURLM *, int *queued) { *queued = 0; return nullptr; }
const char *multi_strerror(CURLMcode) { return unavailable; }
curl_slist *slist_append(curl_slist *, const char *) { return nullptr; }
void slist_free_all(curl_slist *) {}
CURLU *url() { return nullptr; }
CURLUcode url_set(CURLU *, CURLUPart, const char *, unsigned int) { return CURLUE_OUT_OF_MEMORY; }
CURLUcode url_get(CURLU *, CURLUPart, char **, unsigned int) { return CURLUE_OUT_OF_MEMORY; }
void url_cleanup(CURLU *) {}
void free(void *) {}
time_t getdate(const char *, const time_t *) { return -1; }
} // namespace missing

CurlLibrary missingLibrary()
{
    CurlLibrary library;
#define SCRIVO_CURL_MISSING(name) library.name = &missing::name;
    SCRIVO_CURL_FUNCTIONS(SCRIVO_CURL_MISSING)
#undef SCRIVO_CURL_MISSING
    return library;
}

struct Loaded {
    CurlLibrary library;
    std::optional<PlatformError> failure;
};

// A function-local static is initialised once even when several threads call at the same time, so
// the library is opened at most once. A failure is kept, and later calls never try the load again.
const Loaded &loaded()
{
    // Never unloaded: OpenSSL's exit handlers, registered by libcurl, run
    // after everything else.
    static const Loaded instance = [] {
        auto result = loadCurlLibrary(curlSoname);
        if (auto *error = std::get_if<PlatformError>(&result))
            return Loaded{missingLibrary(), *error};
        return Loaded{std::get<CurlLibrary>(result), std::nullopt};
    }();
    return instance;
}

} // namespace

std::variant<CurlLibrary, PlatformError> loadCurlLibrary(const char *soname)
{
    // RTLD_NOW resolves every symbol when the library opens, so a missing dependency fails here
    // and not in the middle of a request. RTLD_LOCAL keeps libcurl's symbols out of the global
    // namespace.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null; the soname is then quoted instead.
        const char *why = dlerror();
        return PlatformError{"dlopen", 0, std::string(unavailable) + " (" + (why ? why : soname) + ")"};
    }
    CurlLibrary library;
    std::string absent;
// Builds each symbol name by pasting, so X(easy_init) looks up "curl_easy_init". Every absent name
// is collected, not just the first, giving for example "curl_multi_poll, curl_multi_wakeup".
#define SCRIVO_CURL_RESOLVE(name)                                                                                      \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "curl_" #name));                            \
    if (!library.name)                                                                                                 \
        absent += (absent.empty() ? "" : ", ") + std::string("curl_" #name);
    SCRIVO_CURL_FUNCTIONS(SCRIVO_CURL_RESOLVE)
#undef SCRIVO_CURL_RESOLVE
    if (!absent.empty()) {
        // The library is closed again on a partial resolve; no pointer into it is returned.
        dlclose(handle);
        return PlatformError{"dlopen", 0,
                             std::string(unavailable) + " (" + soname + " lacks " + absent + ")"};
    }
    return library;
}

// The first call loads the library; every caller shares the same table.
const CurlLibrary &curl() { return loaded().library; }

const PlatformError *curlLoadFailure()
{
    const auto &failure = loaded().failure;
    // Null when libcurl loaded; otherwise points into the static Loaded, which lives for the rest
    // of the process.
    return failure ? &*failure : nullptr;
}

} // namespace scrivo
