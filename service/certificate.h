#pragma once

#include <string>

// Writes a fresh self-signed certificate (EC P-256, valid for 127.0.0.1 and localhost, ten years)
// and its private key as PEM files. The key file is readable by the owner only.
void writeSelfSignedCertificate(const std::string &certPath, const std::string &keyPath);
