/*
 * Checks loadCurlLibrary, which loads a libcurl shared object by file name at run time and
 * resolves its functions into a CurlLibrary, or returns a PlatformError naming the file or the
 * missing function. Two further cases run in death-test children, where the process starts without
 * libcurl mapped. One shows that looking up the service hosts leaves libcurl unloaded until the
 * first request. The other shows that a transport stopped beforehand fails requests with
 * transportStopped and never loads the library. curlMapped reads the process's own memory map to
 * see whether libcurl is present.
 */
#include "Uplinks/LoginHosts.h"
#include "Uplinks/Transport/CurlLibrary.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "Uplinks/Transport/TransportFailure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>

using namespace scrivo;

namespace {

// Returns true as soon as any line of the process's mapping list mentions libcurl, so it detects
// that a library was loaded but not which file.
bool curlMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcurl") != std::string::npos)
            return true;
    return false;
}

// Runs the blocking sendAndWait on a new thread and waits for it, since sendAndWait refuses the
// main thread (as HttpTransportTest checks).
HttpResult sendFromAnotherThread(HttpRequest request)
{
    return std::async(std::launch::async, [request] { return HttpTransport::sendAndWait(request); }).get();
}

// Each case runs in a fresh process (the death-test child re-runs this
// program for it alone), where nothing has loaded libcurl yet.
class CurlLoadingTest : public ::testing::Test {
protected:
    // The threadsafe style re-executes the test binary for each death test instead of forking,
    // which is what gives the child a process with no libcurl loaded yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST(CurlLibraryTest, ResolvesEveryFunctionOfTheInstalledLibrary)
{
    // Loads by soname, so this case needs libcurl installed on the machine that runs the tests.
    auto loaded = loadCurlLibrary("libcurl.so.4");
    ASSERT_TRUE(std::holds_alternative<CurlLibrary>(loaded));
    const auto &library = std::get<CurlLibrary>(loaded);
// SCRIVO_CURL_FUNCTIONS calls its argument once per function member, so every pointer is checked
// without listing them here.
#define EXPECT_RESOLVED(name) EXPECT_NE(library.name, nullptr) << "curl_" #name;
    SCRIVO_CURL_FUNCTIONS(EXPECT_RESOLVED)
#undef EXPECT_RESOLVED
    // And they are the library's own: a URL goes in and its host comes out.
    std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)> url(library.url(), library.url_cleanup);
    // The handle comes from the loaded library's own url(), and the unique_ptr frees it through
    // that library's url_cleanup even when an assertion below ends the test early.
    ASSERT_TRUE(url);
    ASSERT_EQ(library.url_set(url.get(), CURLUPART_URL, "https://on.plumeway.test/p?q=1", 0), CURLUE_OK);
    char *host = nullptr;
    ASSERT_EQ(library.url_get(url.get(), CURLUPART_HOST, &host, 0), CURLUE_OK);
    EXPECT_STREQ(host, "on.plumeway.test");
    // The host string was allocated by libcurl, so it is released with the library's own free.
    library.free(host);
}

TEST(CurlLibraryTest, ALibraryThatCannotBeLoadedIsAnErrorNamingIt)
{
    // No library path holds this file name, so loading fails before any symbol lookup.
    auto loaded = loadCurlLibrary("libscrivo-absent.so.9");
    ASSERT_TRUE(std::holds_alternative<PlatformError>(loaded));
    const auto &error = std::get<PlatformError>(loaded);
    EXPECT_NE(error.description.find("libcurl could not be loaded"), std::string::npos) << error.description;
    EXPECT_NE(error.description.find("libscrivo-absent.so.9"), std::string::npos) << error.description;
}

TEST(CurlLibraryTest, ALibraryWithoutTheFunctionsIsAnErrorNamingThem)
{
    // Loadable, but not libcurl.
    auto loaded = loadCurlLibrary("libz.so.1");
    ASSERT_TRUE(std::holds_alternative<PlatformError>(loaded));
    const auto &error = std::get<PlatformError>(loaded);
    // The expected text shows curl_global_init is the function reported missing for a library that
    // has none of them.
    EXPECT_NE(error.description.find("libz.so.1 lacks curl_global_init"), std::string::npos) << error.description;
}

TEST_F(CurlLoadingTest, TheServiceHostsNeedNoLibcurlAndTheFirstRequestLoadsIt)
{
    // Exit codes tell failures apart. Code 2 means libcurl was mapped before anything ran. Code 3
    // means the host lookups loaded it or returned empty. Code 4 means the request did not load
    // it. The 1 ms limit keeps the request from waiting on a host that need not answer.
    EXPECT_EXIT(
        {
            if (curlMapped())
                std::_Exit(2);
            // What the first window asks of the transport layer.
            const bool named = !serviceHost().empty() && !mailSenderHost().empty();
            if (!named || curlMapped())
                std::_Exit(3);
            HttpRequest request;
            request.url = "https://plumeway.test/api/v1/nothing";
            request.totalTimeLimit = std::chrono::milliseconds(1);
            sendFromAnotherThread(request);
            std::_Exit(curlMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CurlLoadingTest, StoppedBeforeAnyRequestTheTransportFailsRequestsWithoutLoadingLibcurl)
{
    // Code 2 means the failure was not the transport's stopped error, and code 3 means libcurl was
    // loaded anyway.
    EXPECT_EXIT(
        {
            HttpTransport::stop();
            HttpRequest request;
            request.url = "https://plumeway.test/api/v1/nothing";
            const HttpResult result = sendFromAnotherThread(request);
            const auto *error = result.error ? std::get_if<PlatformError>(&*result.error) : nullptr;
            if (!error || error->description != transportStopped().description)
                std::_Exit(2);
            std::_Exit(curlMapped() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
