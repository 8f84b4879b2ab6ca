// ticket-verify: checks tickets' QR texts with the installation's keys, as a gate would.

#include "services/settings.h"
#include "ticketVerifier.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kAllValid = 0;
constexpr int kSomeInvalid = 1;
constexpr int kUsageError = 2;

void printHelp()
{
    const std::string configPath = Settings::configPath().toStdString();
    std::printf("Usage: ticket-verify [--config FILE] [QR_TEXT...]\n"
                "\n"
                "Checks the QR texts printed on tickets by the ticket counter. Each text is\n"
                "decrypted with the installation's AES key and vector, its nine members are\n"
                "checked in the order the counter writes them, and its checksum is recomputed\n"
                "with the QR checksum suffix.\n"
                "\n"
                "The QR texts are the arguments or, when there are none, the lines of standard\n"
                "input (blank lines are skipped). One line is printed per ticket, in order:\n"
                "  valid: ticket NUMBER, monument CODE, VISITOR TYPE, valid on DD/MM/YYYY\n"
                "  invalid: REASON (DETAIL)\n"
                "where REASON is one of: not Base64; cannot decrypt (wrong key or damaged text);\n"
                "bad JSON (also a wrong vector); members wrong; checksum mismatch (the ticket was\n"
                "altered, or the suffix differs from the counter's); too long for a ticket.\n"
                "\"valid\" means the ticket was issued with these keys. Whether it is used on the\n"
                "day it is valid for, and only once, is for the gate to judge.\n"
                "\n"
                "Options:\n"
                "  --config FILE  the counter's settings file (only the [security] keys are\n"
                "                 used, but the file must be complete); default: $COUNTER_CONFIG,\n"
                "                 else %s\n"
                "  -h, --help     show this text\n"
                "\n"
                "Exit status: 0 when every ticket is valid, 1 when any is not, 2 for a usage or\n"
                "settings error or when no QR text is given. The key, vector and suffix are\n"
                "never printed.\n",
                configPath.c_str());
}

int usageError(const std::string &text)
{
    std::fprintf(stderr, "ticket-verify: %s\nTry 'ticket-verify --help'.\n", text.c_str());
    return kUsageError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setApplicationIdentity();

    QString configPath;
    std::vector<std::string> texts;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            printHelp();
            return kAllValid;
        } else if (options && arg == "--config") {
            if (++i == argc)
                return usageError("--config needs a file");
            configPath = QString::fromLocal8Bit(argv[i]);
        } else if (options && arg.starts_with("--config=")) {
            configPath = QString::fromLocal8Bit(arg.substr(9));
        } else if (options && arg.starts_with("-")) {
            // No QR text starts with '-': it is not in the Base64 alphabet.
            return usageError("unknown option " + gate::printable(arg));
        } else {
            texts.push_back(arg);
        }
    }
    if (configPath.isEmpty())
        configPath = Settings::configPath();

    gate::TicketKeys keys;
    try {
        const Settings settings = Settings::load(configPath);
        keys = { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                 settings.qrChecksumSuffix.toStdString() };
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }

    if (texts.empty()) {
        for (std::string line; std::getline(std::cin, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                texts.push_back(line);
    }
    if (texts.empty())
        return usageError("no QR text given");

    int status = kAllValid;
    for (const std::string &text : texts) {
        const gate::TicketCheck check = gate::checkTicket(text, keys);
        std::printf("%s\n", gate::reportLine(check).c_str());
        if (!check.valid())
            status = kSomeInvalid;
    }
    return status;
}
