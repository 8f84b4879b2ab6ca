/*
 * Makes an EC key and an X.509 certificate signed with that same key, then stores both as PEM.
 * Each OpenSSL object sits in a smart pointer that frees it, so a throw at any step leaks nothing.
 * The certificate is filled in first, then signed, then encoded, and both files are written only
 * after signing has succeeded.
 */
#include "certificate.h"

#include "privateFile.h"

#include <ctime>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace {

template <typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

// Throws when OpenSSL rejects `value`. X509_add_ext stores a copy, so `ext` is still freed here.
void addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
        throw std::runtime_error("cannot add a certificate extension");
}

// The PEM text `write` puts into a memory buffer.
std::string pemText(const auto &write)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || !write(bio.get()))
        throw std::runtime_error("cannot encode the certificate or key");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's own buffer, so the text is copied before `bio` is freed.
    return std::string(data, std::size_t(size));
}

} // namespace

void writeSelfSignedCertificate(const std::string &certPath, const std::string &keyPath)
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("cannot generate a key");
    Owned<X509, X509_free> cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(std::time(nullptr)));
    // Starts an hour ago, so a client whose clock runs slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("ticketing-service"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // "hash" is computed from the public key, so this must follow X509_set_pubkey.
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    // The signature covers all the fields above, so any new one must be set before this.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the certificate");

    // The key never touches the disk readable by anyone else: it is written 0600 under a
    // temporary name and renamed. The certificate is public (the counter's ca_file).
    private_file::replace(keyPath, pemText([&](BIO *b) {
                              return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0,
                                                              nullptr, nullptr)
                                  == 1;
                          }));
    private_file::replace(
        certPath, pemText([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()) == 1; }), 0644);
}
