#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// Where the service's API lives and how connections to it are made.
//
// In production the host is the constant "plumeway.com" and connections go
// wherever DNS says, trusting the system's CAs. Tests and local demos point the
// program at a fake service through three environment variables, read once at
// start:
//   SCRIVO_SERVICE_HOST  the API host name used in every URL
//   SCRIVO_CONNECT_TO    "HOST:PORT": every connection goes there, while host
//                        names, SNI and certificate checks stay unchanged
//   SCRIVO_CA_FILE       a PEM file whose CAs are trusted in addition to the
//                        system's
class ServiceHost {
public:
    struct Settings {
        std::string host;
        // "HOST:PORT", empty for a direct connection.
        std::string connectTo;
        // The system's CA folder, or empty when libcurl names none.
        std::string caFolder;
        // Trusted CAs in PEM beside the folder: the extra CA file's. Without
        // a folder, the system's bundle followed by them. Empty, with no
        // folder, leaves libcurl's own trust settings alone.
        std::string caBundle;
    };

    // The settings in force (the environment's, or those set for a test).
    static Settings current();

    // Replaces the settings for the rest of the process, or until reset; used
    // by tests whose fake service picks its port at run time. An empty
    // `caFile` trusts the system CAs only; `caFolder` stands for the system's
    // CA folder ("" for none).
    static void setForTesting(const std::string &host, const std::string &connectTo, const std::string &caFile,
                              const std::optional<std::string> &caFolder = std::nullopt);
    // Goes back to the settings read from the environment.
    static void resetForTesting();

    // "HOST:PORT" turned into libcurl's connect-to rule ("::HOST:PORT"), or
    // none when the text is not of that form.
    static std::optional<std::string> connectToRule(const std::string &connectTo);
};

// The service's API host name, without scheme, port or path.
std::string serviceHost();

// Whether `host` is `domain` itself or a name below it ("a.b.example" is
// below "b.example"; "xb.example" is not). Both in lower case.
bool isSameOrBelow(std::string_view host, std::string_view domain);

} // namespace scrivo
