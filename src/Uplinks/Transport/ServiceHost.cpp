#include "Uplinks/Transport/ServiceHost.h"

#include "Uplinks/Transport/CurlLibrary.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

namespace scrivo {

namespace {

constexpr const char *productionHost = "plumeway.com";

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// libcurl's built-in CA bundle path, so an extra CA can be added to it rather
// than replacing it.
std::string systemBundlePath()
{
    curl().global_init(CURL_GLOBAL_DEFAULT);
    std::string path;
    if (CURL *easy = curl().easy_init()) {
        char *builtIn = nullptr;
        if (curl().easy_getinfo(easy, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn)
            path = builtIn;
        curl().easy_cleanup(easy);
    }
    return path.empty() ? std::string("/etc/ssl/certs/ca-certificates.crt") : path;
}

// The extra CA file's text; empty when none is named or it cannot be read.
std::string extraCertificates(const std::string &caFile)
{
    if (caFile.empty())
        return {};
    auto extra = readFile(caFile);
    if (!extra) {
        std::cerr << "Cannot read the CA file named in SCRIVO_CA_FILE; it is ignored." << std::endl;
        return {};
    }
    return *extra;
}

std::string combinedBundle(const std::string &extra)
{
    if (extra.empty())
        return {};
    std::string bundle = readFile(systemBundlePath()).value_or(std::string());
    if (!bundle.empty() && bundle.back() != '\n')
        bundle += '\n';
    return bundle + extra;
}

ServiceHost::Settings fromEnvironment()
{
    ServiceHost::Settings settings;
    settings.host = environment("SCRIVO_SERVICE_HOST");
    if (settings.host.empty())
        settings.host = productionHost;
    settings.connectTo = environment("SCRIVO_CONNECT_TO");
    if (!settings.connectTo.empty() && !ServiceHost::connectToRule(settings.connectTo)) {
        std::cerr << "SCRIVO_CONNECT_TO is not of the form HOST:PORT; it is ignored." << std::endl;
        settings.connectTo.clear();
    }
    return settings;
}

struct State {
    std::mutex mutex;
    ServiceHost::Settings environmentSettings = fromEnvironment();
    // Read with the rest at start; joined to the system's bundle, which needs
    // libcurl to find it, only when the first request is configured.
    std::string extraCertificates = scrivo::extraCertificates(environment("SCRIVO_CA_FILE"));
    bool bundleMade = false;
    std::optional<ServiceHost::Settings> testSettings;
};

// Never destroyed: transfers may still read the settings while the process exits.
State &state()
{
    static State *instance = new State;
    return *instance;
}

} // namespace

ServiceHost::Settings ServiceHost::current()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.testSettings)
        return *s.testSettings;
    if (!s.bundleMade) {
        s.environmentSettings.caBundle = combinedBundle(s.extraCertificates);
        s.bundleMade = true;
    }
    return s.environmentSettings;
}

void ServiceHost::setForTesting(const std::string &host, const std::string &connectTo, const std::string &caFile)
{
    Settings settings{host, connectTo, combinedBundle(extraCertificates(caFile))};
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.testSettings = std::move(settings);
}

void ServiceHost::resetForTesting()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.testSettings.reset();
}

std::optional<std::string> ServiceHost::connectToRule(const std::string &connectTo)
{
    const auto colon = connectTo.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == connectTo.size())
        return std::nullopt;
    const std::string host = connectTo.substr(0, colon);
    const std::string port = connectTo.substr(colon + 1);
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    if (host.find_first_of(":/@ \t\r\n") != std::string::npos)
        return std::nullopt;
    return "::" + host + ":" + port;
}

std::string serviceHost()
{
    // Only the name: the CA bundle is not made for it.
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.testSettings ? s.testSettings->host : s.environmentSettings.host;
}

bool isSameOrBelow(std::string_view host, std::string_view domain)
{
    return host == domain
        || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

} // namespace scrivo
