#include "Uplinks/Transport/ServiceHost.h"

#include "Uplinks/Transport/CurlLibrary.h"

#include <cstdlib>
#include <filesystem>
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

// libcurl's built-in trust: the CA bundle file and the CA folder.
struct SystemTrust {
    std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    std::string folder;
};

SystemTrust systemTrust()
{
    curl().global_init(CURL_GLOBAL_DEFAULT);
    SystemTrust trust;
    if (CURL *easy = curl().easy_init()) {
        char *bundle = nullptr;
        if (curl().easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle && *bundle)
            trust.bundle = bundle;
        char *folder = nullptr;
        if (curl().easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder && *folder) {
            std::error_code error;
            if (std::filesystem::is_directory(folder, error))
                trust.folder = folder;
        }
        curl().easy_cleanup(easy);
    }
    return trust;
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

// Where the system's CAs and the extra ones are found. The system's CA folder
// holds the same authorities as its bundle, but OpenSSL reads from it only the
// few a chain names, where the bundle is parsed whole (some 140 authorities, a
// megabyte and a half kept in memory). The bundle is read only where libcurl
// knows no folder.
void setTrust(ServiceHost::Settings &settings, const std::string &extra, const SystemTrust &system)
{
    settings.caFolder = system.folder;
    if (!settings.caFolder.empty() || extra.empty()) {
        settings.caBundle = extra;
        return;
    }
    std::string bundle = readFile(system.bundle).value_or(std::string());
    if (!bundle.empty() && bundle.back() != '\n')
        bundle += '\n';
    settings.caBundle = bundle + extra;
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
    // Read with the rest at start; the system's trust, which needs libcurl to
    // find it, is added when the first request is configured.
    std::string extraCertificates = scrivo::extraCertificates(environment("SCRIVO_CA_FILE"));
    bool trustSet = false;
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
    if (!s.trustSet) {
        setTrust(s.environmentSettings, s.extraCertificates, systemTrust());
        s.trustSet = true;
    }
    return s.environmentSettings;
}

void ServiceHost::setForTesting(const std::string &host, const std::string &connectTo, const std::string &caFile,
                                const std::optional<std::string> &caFolder)
{
    Settings settings{host, connectTo, {}, {}};
    SystemTrust system = systemTrust();
    if (caFolder)
        system.folder = *caFolder;
    setTrust(settings, extraCertificates(caFile), system);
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
