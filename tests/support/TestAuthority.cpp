/*
 * Builds a certificate authority in memory for tests. The authority is a self-signed P-256 CA with
 * serial 1, and its PEM is also written to a temporary file. It signs server certificates with
 * serials from 2. Each certificate gets its issuer and extensions before it is signed.
 */
#include "support/TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace scrivo::testing {

namespace {

// Turns a failed OpenSSL step into an exception that names the step, instead of leaving a broken
// certificate behind.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

std::shared_ptr<EVP_PKEY> newKey()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    check(key != nullptr, "key generation");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Both certificates are passed because "hash" reads the subject's public key and
    // "keyid:always" reads the issuer's subject key identifier.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, value);
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores its own copy, so this one is freed.
    X509_EXTENSION_free(extension);
}

std::shared_ptr<X509> newCertificate(long serial, const char *commonName, EVP_PKEY *key)
{
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    X509 *x = certificate.get();
    // The version field is zero-based, so 2 means X.509 v3, which extensions need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from one hour ago to seven days (604800 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return certificate;
}

} // namespace

TestAuthority::TestAuthority()
    : key_(newKey())
{
    certificate_ = newCertificate(1, "Scrivo Test Authority", key_.get());
    X509 *x = certificate_.get();
    X509_set_issuer_name(x, X509_get_subject_name(x));
    addExtension(x, x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Every issued certificate's "keyid:always" extension copies this identifier; without it
    // issue() would throw.
    addExtension(x, x, NID_subject_key_identifier, "hash");
    check(X509_sign(x, key_.get(), EVP_sha256()) > 0, "signing the authority");

    char path[] = "/tmp/scrivo-test-ca-XXXXXX.pem";
    // mkstemps fills in the six X's and keeps the last 4 characters, ".pem", as the suffix; the
    // file is then rewritten through the ofstream below.
    const int fd = mkstemps(path, 4);
    check(fd >= 0, "CA file");
    close(fd);
    file_ = path;
    std::ofstream(file_) << certificatePem();
}

TestAuthority::~TestAuthority()
{
    // Removes the CA file, so certificateFile() is valid only while this authority lives.
    std::remove(file_.c_str());
}

std::shared_ptr<TestAuthority> TestAuthority::shared()
{
    // Made on the first call and kept by the static pointer until exit, so all callers share one
    // CA and one file.
    static std::mutex mutex;
    static std::shared_ptr<TestAuthority> authority;
    std::lock_guard lock(mutex);
    if (!authority)
        authority = std::make_shared<TestAuthority>();
    return authority;
}

TestAuthority::Issued TestAuthority::issue(const std::vector<std::string> &dnsNames)
{
    Issued issued;
    issued.key = newKey();
    // Serial 1 is the authority's own. The common name is the first DNS name, or "localhost" for
    // an empty list.
    issued.certificate = newCertificate(nextSerial_++, dnsNames.empty() ? "localhost" : dnsNames.front().c_str(),
                                        issued.key.get());
    X509 *x = issued.certificate.get();
    X509_set_issuer_name(x, X509_get_subject_name(certificate_.get()));
    std::string names;
    // For {"plumeway.test", "*.plumeway.test"} this gives "DNS:plumeway.test,DNS:*.plumeway.test".
    for (const auto &name : dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + name;
    addExtension(x, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, certificate_.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(x, certificate_.get(), NID_ext_key_usage, "serverAuth");
    addExtension(x, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.empty())
        addExtension(x, certificate_.get(), NID_subject_alt_name, names.c_str());
    check(X509_sign(x, key_.get(), EVP_sha256()) > 0, "signing the server certificate");
    return issued;
}

std::string TestAuthority::folderEntryName() const
{
    char name[16];
    // The subject hash as eight hex digits plus ".0" uses 11 of the 16 bytes.
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate_.get()));
    return name;
}

std::string TestAuthority::certificatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate_.get());
    char *data = nullptr;
    // data points into the BIO's own buffer, so it is copied into the string before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

} // namespace scrivo::testing
