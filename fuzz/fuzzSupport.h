#pragma once

// Shared set-up of the fuzz targets: the settings of the known-answer vectors, a throw-away data
// folder for the activity log the program writes on failures, and the one way a target reports
// an outcome the program's contract does not allow.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class QByteArray;
class QString;

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize: a QCoreApplication, the settings, the data folder.
void initialise(int *argc, char ***argv);

QByteArray bytes(const std::uint8_t *data, std::size_t size);
QString text(const std::uint8_t *data, std::size_t size); // UTF-8, invalid sequences replaced

// The token planted in the reply targets' inputs: every "$T" of an input becomes it.
extern const char *const plantedToken;
QByteArray withPlantedToken(QByteArray input);
// Fails when `logged` (a text the activity log would keep of `body`) shows the planted token
// while the body's own masked JSON does not: that is a body logged unmasked.
void checkLoggedText(const QByteArray &body, const std::string &logged);

// Prints what broke the contract and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const std::string &what);
[[noreturn]] void unexpected(const std::exception &e);

} // namespace fuzz
