#pragma once

#include <memory>
#include <string>
#include <vector>

struct evp_pkey_st;
struct x509_st;

namespace scrivo::testing {

// A certificate authority made at run time, and the server certificates it
// issues. Nothing is read from or kept on disk but the CA's PEM file, which
// lives as long as the authority.
class TestAuthority {
public:
    struct Issued {
        std::shared_ptr<x509_st> certificate;
        std::shared_ptr<evp_pkey_st> key;
    };

    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority &) = delete;
    TestAuthority &operator=(const TestAuthority &) = delete;

    // The one authority of the test process, which the fixture trusts.
    static std::shared_ptr<TestAuthority> shared();

    // A server certificate for the given DNS names ("plumeway.test", "*.plumeway.test").
    Issued issue(const std::vector<std::string> &dnsNames);

    std::string certificatePem() const;
    // Path of a PEM file holding the CA certificate.
    const std::string &certificateFile() const { return file_; }
    // The name OpenSSL looks for in a CA folder ("<subject hash>.0").
    std::string folderEntryName() const;

private:
    std::shared_ptr<evp_pkey_st> key_;
    std::shared_ptr<x509_st> certificate_;
    std::string file_;
    long nextSerial_ = 2;
};

} // namespace scrivo::testing
