// The gate's check of a ticket's QR text: the known answers, texts a counter wrote, tampered
// texts with the reason each is refused, and the ticket-verify tool as a process.

#include "gateCheckin.h"
#include "platform/paths.h"
#include "services/qrCodeGeneratorService.h"
#include "services/reportViews.h"
#include "support/programRun.h"
#include "support/testEnv.h"
#include "support/testSystem.h"
#include "support/textLines.h"
#include "ticketVerifier.h"
#include "wire/wireCrypto.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace gate {
// Failures name the fault instead of showing its bytes.
void PrintTo(TicketFault fault, std::ostream *out)
{
    *out << faultText(fault);
}
} // namespace gate

namespace {

using gate::TicketFault;

// Takes the gate's three keys from the same settings the counter uses, converted to the standard
// strings that the gate's code expects.
gate::TicketKeys keysOf(const Settings &settings)
{
    return { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
             settings.qrChecksumSuffix.toStdString() };
}

// One known answer in standard strings, because the gate's code uses no Qt types in its results.
struct QrVector
{
    std::string ticketNo;
    std::int64_t monumentCode = 0;
    std::string visitorType;
    std::string validityDate;
    std::string jsonText;
    std::string qrText;
};

// Keeps the order of the vector file, on which tests rely: the first entry is the Foreigner ticket
// for monument 123. A missing "qr" array gives an empty list, which the tests' size check or at()
// turns into a failure.
std::vector<QrVector> qrVectors()
{
    std::vector<QrVector> vectors;
    for (const QJsonValue &v : wireVectors().value("qr").toArray()) {
        const QJsonObject o = v.toObject();
        // The visitor type is taken from the payload, since that is where the category stands as a
        // name.
        const QJsonObject json
            = QJsonDocument::fromJson(o.value("json_text").toString().toUtf8()).object();
        vectors.push_back({ o.value("ticket_no").toString().toStdString(),
                            o.value("monument_code").toInteger(),
                            json.value("visitor_type").toString().toStdString(),
                            o.value("validity_date").toString().toStdString(),
                            o.value("json_text").toString().toStdString(),
                            o.value("qr_text").toString().toStdString() });
    }
    return vectors;
}

// What a counter holding `keys` would print for this JSON text.
std::string seal(const std::string &plain, const gate::TicketKeys &keys)
{
    // Encrypts first and encodes second, the reverse of the gate's reading order. Altered JSON
    // sealed this way passes the outer layers, so the later checks are reached.
    return wire::base64Encode(wire::aesCbcEncrypt(plain, keys.aesKey, keys.aesIv));
}

// Joins the members with bars and puts the suffix last. The date and the monument code are taken
// as text, exactly as they stand in the payload.
std::string checksumOf(const std::string &ticketNo, const std::string &type,
                       const std::string &date, const std::string &monument,
                       const std::string &suffix)
{
    return wire::toHex(
        wire::sha256(ticketNo + '|' + type + '|' + date + '|' + monument + '|' + suffix));
}

// Replaces the first occurrence only. A missing pattern throws, because otherwise the case would
// go on to check an unaltered ticket under the wrong name.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("fixture: \"" + from + "\" is not in " + text);
    return text.replace(at, from.size(), to);
}

// The text with the Base64 character at `index` replaced by another character of the alphabet.
std::string flippedAt(std::string text, size_t index)
{
    // The result always differs from the input and stays within the Base64 alphabet, so the fault
    // shows up behind the decoding step. The index must lie inside the text.
    text[index] = text[index] == 'A' ? 'B' : 'A';
    return text;
}

// Searches for the key, the vector and the checksum suffix in anything that is shown to a user,
// and prints the text if one is found.
void expectNoSecrets(const std::string &text, const gate::TicketKeys &keys)
{
    EXPECT_EQ(text.find(keys.aesKey), std::string::npos) << text;
    EXPECT_EQ(text.find(keys.aesIv), std::string::npos) << text;
    EXPECT_EQ(text.find(keys.checksumSuffix), std::string::npos) << text;
}

// Installs the test settings because the generator is called without keys, while checkTicket
// receives them as an argument. Both sides then work with the same values.
class TicketCheck : public ::testing::Test
{
protected:
    void SetUp() override { Settings::install(testSettings()); }

    const gate::TicketKeys m_keys = keysOf(testSettings());
    const std::vector<QrVector> m_vectors = qrVectors();
};

} // namespace

TEST_F(TicketCheck, EveryKnownAnswerIsAValidTicket)
{
    // Guards the loop below, and m_vectors[0] after it, against a vector file that came out empty.
    ASSERT_GE(m_vectors.size(), 3u);
    for (const QrVector &v : m_vectors) {
        SCOPED_TRACE(v.ticketNo);
        const gate::TicketCheck check = gate::checkTicket(v.qrText, m_keys);
        ASSERT_TRUE(check.valid()) << gate::reportLine(check);
        EXPECT_EQ(check.ticketNo, v.ticketNo);
        EXPECT_EQ(check.monumentCode, v.monumentCode);
        EXPECT_EQ(check.visitorType, v.visitorType);
        EXPECT_EQ(check.validityDate, v.validityDate);
        EXPECT_EQ(gate::reportLine(check),
                  "valid: ticket " + v.ticketNo + ", monument " + std::to_string(v.monumentCode)
                      + ", " + v.visitorType + ", valid on " + v.validityDate);
    }
    // A scanner's line end or a pasted blank around the text does not matter.
    EXPECT_TRUE(gate::checkTicket("  " + m_vectors[0].qrText + "\r\n", m_keys).valid());
}

TEST_F(TicketCheck, TicketsTheCounterWritesAreValidAndASuffixOtherThanTheCountersIsNot)
{
    struct Sale
    {
        const char *ticketNo;
        qint64 monumentCode;
        const char *nationalityCode;
        QDateTime saleTime;
        const char *visitorType;
        const char *validityDate;
    };
    // The rows cover the last millisecond of a year, a leap day with a blank and a non-ASCII
    // letter in the number, and 2^53 + 1 as monument code, which a double cannot hold. Code 999
    // has no category and becomes Indian. The digit after the accented letter is written \x31,
    // since a plain 1 would be read as part of the hex escape before it.
    const Sale sales[] = {
        { "KXPQDA120241231235959999C010123", 123, "104",
          QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)), "BIMSTEC", "31/12/2024" },
        { "ABCDEC220240229080000000Counter 7 \xC3\xA9\x31", 0, "103",
          QDateTime(QDate(2024, 2, 29), QTime(8, 0)), "SAARC", "29/02/2024" },
        { "QWERTA120240101000000000C99", 9007199254740993, "999",
          QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "Indian", "01/01/2024" },
    };
    for (const Sale &sale : sales) {
        SCOPED_TRACE(sale.ticketNo);
        JsonDataObj data;
        data.ticketNo = QString::fromUtf8(sale.ticketNo);
        data.monumentCode = sale.monumentCode;
        data.nationalityCode = QString::fromLatin1(sale.nationalityCode);
        data.saleTime = sale.saleTime;
        const std::string qr = QrCodeGeneratorService::generateQRCode(data).toStdString();
        // The generator reports a failure as an empty text, which the gate would otherwise be
        // blamed for.
        ASSERT_FALSE(qr.empty());

        const gate::TicketCheck check = gate::checkTicket(qr, m_keys);
        ASSERT_TRUE(check.valid()) << gate::reportLine(check);
        EXPECT_EQ(check.ticketNo, sale.ticketNo);
        EXPECT_EQ(check.monumentCode, sale.monumentCode);
        EXPECT_EQ(check.visitorType, sale.visitorType);
        EXPECT_EQ(check.validityDate, sale.validityDate);

        // Only the suffix differs, so the text still decrypts and parses, and the mismatch of the
        // checksum is the one fault left to find.
        gate::TicketKeys otherSuffix = m_keys;
        otherSuffix.checksumSuffix += "x";
        EXPECT_EQ(gate::checkTicket(qr, otherSuffix).fault, TicketFault::ChecksumMismatch);
    }
}

// The cases follow the order of the gate's checks: length, Base64, decryption, JSON form, members,
// checksum. Each text is sound up to the check it is meant to fail, so a check moved to another
// place shows up as a different fault.
TEST_F(TicketCheck, TamperedTextsAreRefusedWithTheirReason)
{
    const QrVector &v = m_vectors.at(0); // KXPQ…123, monument 123, Foreigner, 15/05/2024
    const std::string json = v.jsonText;
    // Works out the first vector's checksum by this test's own rule and makes sure the payload
    // contains it, because the resealed cases replace that very string.
    const std::string checksum
        = checksumOf(v.ticketNo, "Foreigner", "15/05/2024", "123", m_keys.checksumSuffix);
    ASSERT_NE(json.find(checksum), std::string::npos) << "the fixture's checksum rule";
    // The JSON with one member changed and its checksum made to match again.
    const auto resealed = [&](const std::string &from, const std::string &to,
                              const std::string &type, const std::string &date) {
        const std::string changed = replaced(json, from, to);
        // The monument code is fixed at 123 here, so the helper suits changes of type or date. A
        // changed monument would keep a checksum that does not match.
        return seal(replaced(changed, checksum,
                             checksumOf(v.ticketNo, type, date, "123", m_keys.checksumSuffix)),
                    m_keys);
    };
    // One changed bit in the key garbles every block, padding included, so decryption itself
    // fails. One changed bit in the vector alters only the first block of plain text: the padding
    // holds, and the damage is first seen as bad JSON.
    gate::TicketKeys wrongKey = m_keys;
    wrongKey.aesKey[5] ^= 1;
    gate::TicketKeys wrongVector = m_keys;
    wrongVector.aesIv[0] ^= 1;

    struct Case
    {
        // Names the case in a failure message; it is never given to the gate.
        const char *what;
        std::string text;
        TicketFault fault;
        // An empty string means that only the fault is compared, since searching for it succeeds
        // in any line.
        const char *detail; // part of the report line
        gate::TicketKeys keys;
    };
    // Cutting four characters keeps the length a multiple of 4 but leaves an incomplete cipher
    // block, hence CannotDecrypt and not NotBase64. A flip near the end spoils the block with the
    // padding, while one at index 3 spoils only the first blocks and is found as bad JSON. A
    // member given twice counts once, so "gender" repeated in place of another leaves 8. Capitals
    // in the checksum are a mismatch, as the comparison is exact.
    const Case cases[] = {
        { "5000 characters", std::string(5000, 'A'), TicketFault::TooLong, "5000 characters",
          m_keys },
        { "the URL-safe alphabet", replaced(v.qrText, "/", "_"), TicketFault::NotBase64,
          "outside the alphabet", m_keys },
        { "the last character cut off", v.qrText.substr(0, v.qrText.size() - 1),
          TicketFault::NotBase64, "multiple of 4", m_keys },
        { "four characters cut off", v.qrText.substr(0, v.qrText.size() - 4),
          TicketFault::CannotDecrypt, "wrong key or damaged text", m_keys },
        { "a character flipped in the last block", flippedAt(v.qrText, v.qrText.size() - 6),
          TicketFault::CannotDecrypt, "", m_keys },
        { "another installation's key", v.qrText, TicketFault::CannotDecrypt, "", wrongKey },
        { "a character flipped in the first block", flippedAt(v.qrText, 3), TicketFault::BadJson,
          "", m_keys },
        { "another installation's vector", v.qrText, TicketFault::BadJson, "", wrongVector },
        { "bytes that are not UTF-8", seal("{\"a\":\"\xFF\xFE\"}", m_keys), TicketFault::BadJson,
          "not UTF-8", m_keys },
        { "text that is not JSON", seal("{visitors_name:}", m_keys), TicketFault::BadJson,
          "not JSON", m_keys },
        { "blanks between the members", seal(replaced(json, ",\"age\"", ", \"age\""), m_keys),
          TicketFault::BadJson, "compact", m_keys },
        { "an escaped letter in ticket_no", seal(replaced(json, "\"KXPQ", "\"\\u004BXPQ"), m_keys),
          TicketFault::BadJson, "compact", m_keys },
        { "a JSON array", seal("[" + json + "]", m_keys), TicketFault::MembersWrong,
          "not a JSON object", m_keys },
        { "two members swapped",
          seal(replaced(json, "\"visitors_name\":\"\",\"age\":\"\"",
                        "\"age\":\"\",\"visitors_name\":\"\""),
               m_keys),
          TicketFault::MembersWrong, "member 1 is \"age\" instead of \"visitors_name\"", m_keys },
        { "gender left out", seal(replaced(json, "\"gender\":\"\",", ""), m_keys),
          TicketFault::MembersWrong, "8 members instead of 9", m_keys },
        { "gender twice, static_country left out",
          seal(replaced(json, "\"static_country\":\"\"", "\"gender\":\"\""), m_keys),
          TicketFault::MembersWrong, "8 members", m_keys },
        { "a tenth member", seal(replaced(json, "}", ",\"used\":false}"), m_keys),
          TicketFault::MembersWrong, "10 members", m_keys },
        { "gender null", seal(replaced(json, "\"gender\":\"\"", "\"gender\":null"), m_keys),
          TicketFault::MembersWrong, "\"gender\" is not a string", m_keys },
        { "an age filled in", seal(replaced(json, "\"age\":\"\"", "\"age\":\"30\""), m_keys),
          TicketFault::MembersWrong, "\"age\" is not empty", m_keys },
        { "monumentCode in quotes", seal(replaced(json, ":123,", ":\"123\","), m_keys),
          TicketFault::MembersWrong, "not an integer", m_keys },
        { "monumentCode as a real", seal(replaced(json, ":123,", ":123.0,"), m_keys),
          TicketFault::MembersWrong, "not an integer", m_keys },
        { "an unknown visitor type, checksum matching",
          resealed("\"Foreigner\"", "\"Martian\"", "Martian", "15/05/2024"),
          TicketFault::MembersWrong, "not a visitor category", m_keys },
        { "a day that does not exist, checksum matching",
          resealed("\"15/05/2024\"", "\"31/02/2024\"", "Foreigner", "31/02/2024"),
          TicketFault::MembersWrong, "not a dd/MM/yyyy date", m_keys },
        { "a date in another form, checksum matching",
          resealed("\"15/05/2024\"", "\"2024-05-15\"", "Foreigner", "2024-05-15"),
          TicketFault::MembersWrong, "not a dd/MM/yyyy date", m_keys },
        { "visitor type changed", seal(replaced(json, "\"Foreigner\"", "\"Indian\""), m_keys),
          TicketFault::ChecksumMismatch, "claims monument 123, Indian, 15/05/2024", m_keys },
        { "monument changed", seal(replaced(json, ":123,", ":124,"), m_keys),
          TicketFault::ChecksumMismatch, "claims monument 124", m_keys },
        { "validity date moved a day", seal(replaced(json, "15/05/2024", "16/05/2024"), m_keys),
          TicketFault::ChecksumMismatch, "16/05/2024", m_keys },
        { "checksum in capitals",
          seal(replaced(json, checksum, QString::fromStdString(checksum).toUpper().toStdString()),
               m_keys),
          TicketFault::ChecksumMismatch, "", m_keys },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const gate::TicketCheck check = gate::checkTicket(c.text, c.keys);
        const std::string line = gate::reportLine(check);
        EXPECT_EQ(check.fault, c.fault) << line;
        // Searching backwards from position 0 can only match at the start, so this requires the
        // line to begin with the fault's text.
        EXPECT_EQ(line.rfind("invalid: " + gate::faultText(c.fault), 0), 0u) << line;
        EXPECT_NE(line.find(c.detail), std::string::npos) << line;
        // Checks for the real keys even where the case was run with changed ones.
        expectNoSecrets(line, m_keys);
    }
}

TEST_F(TicketCheck, WhatATicketClaimsIsPrintedSafely)
{
    // A genuine ticket whose number carries a terminal escape and a backslash.
    const std::string number = "KX\x1B[2J\\n";
    const std::string json
        = replaced(replaced(m_vectors.at(0).jsonText, m_vectors[0].ticketNo, "KX\\u001b[2J\\\\n"),
                   "99420ae7444173c4356a0eafa644ca3ecc0f4aef72168412ffd4d8326c142580",
                   checksumOf(number, "Foreigner", "15/05/2024", "123", m_keys.checksumSuffix));
    const gate::TicketCheck check = gate::checkTicket(seal(json, m_keys), m_keys);
    ASSERT_TRUE(check.valid()) << gate::reportLine(check);
    EXPECT_EQ(check.ticketNo, number);
    // The escape byte is shown as \x1B and the backslash doubled, so a terminal does not act on it
    // and a number that really contains the characters \x1B still looks different.
    EXPECT_EQ(gate::reportLine(check),
              "valid: ticket KX\\x1B[2J\\\\n, monument 123, Foreigner, valid on 15/05/2024");
}

// ---------------------------------------------------------------------------------------------
// ticket-verify as a process

namespace {

// Runs the built ticket-verify program in a temporary folder of its own, with a settings file
// holding the same keys the test process uses. Tests compare exit status, standard output and
// standard error, as a caller of the tool would see them.
class VerifyTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const Settings s = testSettings();
        // Written out as INI text, since the program reads its keys from a file and shares no
        // memory with the test. The text is kept so that a test can write it elsewhere or damage a
        // copy.
        m_settings = "[service]\nbase_url = "
                     "https://127.0.0.1:8443/zoroffline/v1/api/\n[security]\nchecksum_key = "
            + s.checksumKey + "\naes_key = " + s.aesKey + "\naes_iv = " + s.aesIv
            + "\nqr_checksum_suffix = " + s.qrChecksumSuffix + "\n";
        writeFile(m_dir.filePath("counter.ini"), m_settings);
    }

    // Creates missing parent folders and replaces an existing file. It returns void because a
    // fatal assertion may only stand in such a function.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Starts the program with COUNTER_CONFIG pointing at this test's settings, or without the
    // variable when the last argument is false. The input goes to standard input. Every run is
    // also searched for the keys.
    test_support::ProgramResult run(const QStringList &arguments, const QByteArray &input = {},
                                    bool withConfigVariable = true)
    {
        QProcessEnvironment env
            = test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
        if (!withConfigVariable)
            env.remove("COUNTER_CONFIG");
        test_support::ProgramResult result = test_support::runProgram(
            TICKET_VERIFY_EXECUTABLE, arguments, m_dir.path(), env, input);
        const gate::TicketKeys keys = keysOf(testSettings());
        // Both streams are checked here, so each test that starts the tool through this method
        // covers its error messages too.
        expectNoSecrets(result.out.toStdString() + result.err.toStdString(), keys);
        return result;
    }

    static QList<QByteArray> lines(const QByteArray &out) { return text_lines::lines(out); }
    static QList<QByteArray> csvRows(const QByteArray &csv) { return text_lines::csvRows(csv); }
    static QByteArray unixText(QByteArray text) { return text_lines::unixText(std::move(text)); }

    // Deletes the folder with everything in it when the fixture is destroyed, so files never carry
    // over from one test to the next.
    QTemporaryDir m_dir;
    QByteArray m_settings;
    const std::vector<QrVector> m_vectors = qrVectors();
};

} // namespace

TEST_F(VerifyTool, ChecksArgumentsOrStandardInputAndSaysByItsStatusWhetherAllAreValid)
{
    const QString first = QString::fromStdString(m_vectors.at(0).qrText);
    const QString second = QString::fromStdString(m_vectors.at(1).qrText);
    const QString config = m_dir.filePath("counter.ini");

    // Both spellings of the option are used in this test, the file as an argument of its own here
    // and behind an equals sign in the next run.
    auto result = run({ "--config", config, first, second });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 2) << result.out.toStdString();
    EXPECT_EQ(out[0].toStdString(),
              "valid: ticket " + m_vectors[0].ticketNo
                  + ", monument 123, Foreigner, valid on 15/05/2024");
    EXPECT_TRUE(
        out[1].startsWith("valid: ticket " + QByteArray::fromStdString(m_vectors[1].ticketNo)));

    // One bad ticket among good ones: every ticket still gets its line, in order.
    result = run({ "--config=" + config, first, first.left(first.size() - 1), second });
    // One invalid ticket decides the status of the whole run, although the two others are valid
    // and reported as such.
    EXPECT_EQ(result.exitCode, 1);
    out = lines(result.out);
    ASSERT_EQ(out.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(out[0].startsWith("valid: "));
    EXPECT_TRUE(out[1].startsWith("invalid: not Base64")) << out[1].toStdString();
    EXPECT_TRUE(out[2].startsWith("valid: "));

    // Without arguments: one text per line of standard input, blank lines skipped; the settings
    // from COUNTER_CONFIG.
    result = run({}, "\n  " + first.toUtf8() + "\r\n\n \t\n" + second.toUtf8());
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out).size(), 2) << result.out.toStdString();
}

// The folder is the XDG one under HOME, which the test moves into its own folder; Windows' AppData
// follows no variable a test could set for the program.
TEST_F(VerifyTool, WithoutConfigVariableTheCountersOwnSettingsFileIsRead)
{
    writeFile(m_dir.filePath("home/.config/TicketCounter/ticket-counter/counter.ini"), m_settings);
    // The false removes COUNTER_CONFIG. The settings file that SetUp wrote still exists, but
    // nothing points to it, so the program has to find the copy under its home folder.
    const auto result = run({ QString::fromStdString(m_vectors.at(0).qrText) }, {}, false);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out).size(), 1);
}

TEST_F(VerifyTool, UsageAndSettingsErrorsEndWithStatusTwo)
{
    const QString ticket = QString::fromStdString(m_vectors.at(0).qrText);

    // Asking for help is no error: status 0 and the text on standard output, unlike the cases
    // below.
    auto result = run({ "--help" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("Usage: ticket-verify [--config FILE]"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("Exit status")) << result.out.toStdString();
    // Each option has to open a line of its own with an indent of two, so a mere mention within a
    // sentence does not satisfy the check.
    for (const char *option :
         { "--config FILE", "--checkin FILE", "--gate NAME", "--date DAY", "--revoked CSV",
           "--report", "--add-gate NAME LOGIN", "-h, --help" })
        EXPECT_TRUE(result.out.contains(QByteArray("\n  ") + option)) << option;
    // Each default path where its option is.
    const QByteArray settingsFile = m_dir.filePath("counter.ini").toLocal8Bit();
    const QByteArray help = text_lines::unixText(result.out);
    EXPECT_TRUE(help.contains("$COUNTER_CONFIG,\n                   else " + settingsFile))
        << help.toStdString();
    // Takes the text from the journal's name up to the end of that line and makes sure the folder
    // shown there is not the path of the settings file.
    const qsizetype journal = help.indexOf("gate-journal-NAME.db in ");
    ASSERT_GE(journal, 0) << help.toStdString();
    EXPECT_FALSE(help.mid(journal, help.indexOf('\n', journal) - journal).contains("counter.ini"))
        << help.toStdString();

    struct Case
    {
        const char *what;
        QStringList arguments;
        QByteArray input;
        const char *error;
    };
    const Case cases[] = {
        { "unknown option", { "--verbose", ticket }, {}, "unknown option --verbose" },
        { "--config without a file", { ticket, "--config" }, {}, "--config needs a file" },
        { "settings file missing",
          { "--config", m_dir.filePath("none.ini"), ticket },
          {},
          "does not exist" },
        { "no text at all", {}, "\n \n", "no QR text given" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        result = run(c.arguments, c.input);
        // Status 2 sets a run that could not start its work apart from status 1, a ticket refused.
        // Nothing may stand on standard output, even where a valid ticket was among the arguments.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }

    // A malformed key is named, never shown.
    writeFile(m_dir.filePath("counter.ini"),
              QByteArray(m_settings).replace("aes_key = ", "aes_key = x"));
    // The extra x makes the key one character too long. A message that quoted the value would
    // contain the real key and be caught by the search inside run().
    result = run({ ticket });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("security/aes_key")) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Check-in at the gate: ticket-verify --checkin, with tickets the counter's own QR generator
// wrote and a day report the counter's own export wrote.

namespace {

// Adds what check-in needs: tickets made with the counter's generator, its day report as CSV, and
// a path for the admissions file. The tool and the test share only files and the keys.
class CheckinTool : public VerifyTool
{
protected:
    // The base class goes first, since it checks the folder used here. The settings are installed
    // in this process for issue(), while the program reads counter.ini; both come from
    // testSettings(), so the tickets fit.
    void SetUp() override
    {
        VerifyTool::SetUp();
        Settings::install(testSettings());
        // Only the folder is made. The file is left for the first check-in to create, and some
        // tests check that a refused run did not create it.
        m_store = m_dir.filePath("gate/admissions.db");
        QDir().mkpath(m_dir.filePath("gate"));
    }

    // The QR text the counter prints for this sale (valid on the sale's day).
    static QString issue(const QString &ticketNo, qint64 monumentCode, const char *nationalityCode,
                         QDate day)
    {
        JsonDataObj data;
        data.ticketNo = ticketNo;
        data.monumentCode = monumentCode;
        data.nationalityCode = QString::fromLatin1(nationalityCode);
        data.saleTime = QDateTime(day, QTime(9, 30));
        const QString qr = QrCodeGeneratorService::generateQRCode(data);
        // A non-fatal check, because this function returns a value; an empty text would then be
        // refused by the gate as well.
        EXPECT_FALSE(qr.isEmpty());
        return qr;
    }

    // The counter's CSV export of its day report for these tickets (number, status).
    QString dayReportExport(const QList<std::pair<QString, QString>> &tickets)
    {
        // Sends the counter's databases, backups and exports into the test folder while the report
        // is written, so the real ones are not touched.
        Paths::setOverrides(
            { m_dir.filePath("databases"), m_dir.filePath("backups"), m_dir.filePath("exports") });
        DayReportRows list;
        // The rows differ only in number and status, the two columns the gate needs to tell which
        // tickets were cancelled.
        for (const auto &[number, status] : tickets)
            list.append(DayReport({ .ticketNo = number,
                                    .createdAt = "2024-05-15 09:30:00.000",
                                    .nationality = "Indian",
                                    .paymentMethod = "CASH",
                                    .ticketType = "Monument",
                                    .status = status,
                                    .ticketTotal = 50 }));
        const QDateTime now(QDate(2024, 5, 15), QTime(18, 0));
        const auto path = report_views::writeExport(
            report_views::daySummaryExport(list, now.date(), now.date(), now), "CSV", "Counter 7",
            "operator01");
        // Put back before the check below, so a failed export does not leave the overrides in
        // force for other tests.
        Paths::setOverrides({});
        EXPECT_TRUE(path.has_value());
        return path.value_or(QString());
    }

    // Puts --checkin and the file in front of the given arguments. Tickets come either among these
    // arguments or, when there are none, from the input.
    test_support::ProgramResult checkin(const QStringList &extra, const QByteArray &input)
    {
        return run(QStringList { "--checkin", m_store } + extra, input);
    }

    // The condition is appended as it stands, so it must begin with a blank, as in " WHERE
    // ticket_no = ...". Without it all admissions are counted.
    std::int64_t admissionsIn(const QString &where = {}) const
    {
        RawDb db(m_store);
        return db.scalar("SELECT count(*) FROM admissions" + where).toLongLong();
    }

    QString m_store;
    const QDate m_day { 2024, 5, 15 };
};

// Adds a line end after the last text too, so each ticket is a complete line.
QByteArray linesOf(const QStringList &texts)
{
    return texts.join('\n').toUtf8() + '\n';
}

} // namespace

TEST_F(CheckinTool, AdmitsEachTicketOnceOnItsDayAndRefusesTheCancelledOnes)
{
    const QString a = issue("KXPQDA120240515093000000C010001", 123, "102", m_day);
    const QString b = issue("KXPQDA120240515093000000C010002", 456, "101", m_day);
    const QString tomorrow = issue("KXPQDA120240516093000000C010003", 123, "103", m_day.addDays(1));
    // Cancelled at the counter; the export writes the first with a leading apostrophe, the
    // second in quotes.
    const QString cancelled = issue("-KXPQDA120240515C010004", 123, "104", m_day);
    const QString cancelledQuoted = issue("KXPQ,DA1C010005", 123, "101", m_day);
    // The first ticket is in the report as PRINTED and must still be admitted: being listed does
    // not revoke a ticket, its status does.
    const QString csv = dayReportExport({ { "KXPQDA120240515093000000C010001", "PRINTED" },
                                          { "-KXPQDA120240515C010004", "CANCELLED" },
                                          { "KXPQ,DA1C010005", "CANCELLED" } });
    ASSERT_FALSE(csv.isEmpty());
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Makes sure the export really holds the guarded form. Otherwise the apostrophe case below
        // could pass without the reader having to remove anything.
        ASSERT_TRUE(file.readAll().contains("'-KXPQDA120240515C010004,"))
            << "the export's formula guard, which the reader must undo";
    }

    struct Case
    {
        const char *what;
        QString text;
        QString line; // the start of the answer
    };
    // The order matters: the third scan repeats the first and is refused only because that one was
    // recorded just before, within the same run.
    const Case cases[] = {
        { "first scan", a,
          "valid: ticket KXPQDA120240515093000000C010001, monument 123, Foreigner, valid on "
          "15/05/2024, admitted at 20" },
        { "another ticket", b,
          "valid: ticket KXPQDA120240515093000000C010002, monument 456, Indian" },
        { "the same ticket again", a,
          "invalid: already admitted (ticket KXPQDA120240515093000000C010001 at 20" },
        { "valid tomorrow", tomorrow,
          "invalid: valid on another day (ticket KXPQDA120240516093000000C010003, monument 123, "
          "SAARC, valid on 16/05/2024, not on 15/05/2024)" },
        { "cancelled, apostrophe in the export", cancelled,
          "invalid: cancelled at the counter (ticket -KXPQDA120240515C010004" },
        { "cancelled, quoted in the export", cancelledQuoted,
          "invalid: cancelled at the counter (ticket KXPQ,DA1C010005" },
        { "damaged", a.left(a.size() - 4), "invalid: cannot decrypt" },
        { "not Base64", a.left(a.size() - 1), "invalid: not Base64" },
    };
    QStringList texts;
    for (const Case &c : cases)
        texts << c.text;
    auto result
        = checkin({ "--gate", "North", "--date", "2024-05-15", "--revoked", csv }, linesOf(texts));
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    auto out = lines(result.out);
    // One answer for each line, in order, so an answer can be matched to its scan by position.
    ASSERT_EQ(out.size(), qsizetype(std::size(cases))) << result.out.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(out[qsizetype(i)].startsWith(cases[i].line.toUtf8()))
            << out[qsizetype(i)].toStdString();
    }
    EXPECT_TRUE(out[2].endsWith(" by gate North)")) << out[2].toStdString();
    // Skips the 12 characters of "admitted at " and keeps the rest of the line, the time. Later
    // answers and the report must repeat it unchanged.
    const QByteArray admittedAt = out[0].mid(out[0].indexOf("admitted at ") + 12);
    EXPECT_TRUE(out[2].contains(" at " + admittedAt + " by gate North")) << out[2].toStdString();
    // Only a and b were recorded; the repeated, wrong-day, cancelled and damaged scans left no
    // row.
    EXPECT_EQ(admissionsIn(), 2);

    // Another gate on the same file: the ticket is already in, with the first gate's time; a
    // ticket of the day never seen before is admitted. All admitted: status 0.
    result = checkin({ "--gate=South", "--date=2024-05-15", a }, {});
    EXPECT_EQ(result.exitCode, 1);
    // value(0) gives an empty text if there was no answer, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(lines(result.out).value(0),
              "invalid: already admitted (ticket "
              "KXPQDA120240515093000000C010001 at "
                  + admittedAt + " by gate North)");
    const QString c = issue("KXPQDA120240515093000000C010006", 456, "101", m_day);
    result = checkin({ "--gate", "South", "--date", "2024-05-15", c }, {});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();

    // Without --date the gate's day is today by the local clock.
    const QString today = issue("KXPQDA1TODAY0C010007", 123, "101", QDate::currentDate());
    // The ticket called tomorrow is valid on 16 May 2024, which is not today either, so it is
    // refused here for its day as well.
    result = checkin({ today, tomorrow }, {});
    out = lines(result.out);
    ASSERT_EQ(out.size(), 2) << result.err.toStdString();
    EXPECT_TRUE(out[0].startsWith("valid: ticket KXPQDA1TODAY0C010007")) << out[0].toStdString();
    EXPECT_TRUE(out[1].startsWith("invalid: valid on another day")) << out[1].toStdString();

    // The day's report: CSV on standard output, counts on standard error.
    result = run({ "--checkin", m_store, "--report", "--date", "2024-05-15" });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    out = csvRows(result.out);
    // The header plus three admissions: two from North and the later one from South, since the
    // gates share the file.
    ASSERT_EQ(out.size(), 4) << result.out.toStdString();
    EXPECT_EQ(out[0], "Ticket No,Monument,Visitor Type,Admitted at,Gate");
    // The row gives the first gate and the first time, although South scanned the same ticket
    // afterwards; a refused scan changes nothing that is recorded.
    EXPECT_EQ(out[1], "KXPQDA120240515093000000C010001,123,Foreigner," + admittedAt + ",North");
    EXPECT_TRUE(out[2].startsWith("KXPQDA120240515093000000C010002,456,Indian,"));
    EXPECT_TRUE(out[3].startsWith("KXPQDA120240515093000000C010006,456,Indian,"));
    EXPECT_TRUE(out[3].endsWith(",South"));
    // The counts are grouped by monument and visitor type, 1 + 2 = 3. They go to standard error,
    // which keeps standard output a plain CSV file.
    EXPECT_TRUE(unixText(result.err)
                    .contains("monument 123, Foreigner: 1\nmonument 456, Indian: 2\n"
                              "total: 3"))
        << result.err.toStdString();
    result = run({ "--checkin", m_store, "--report", "--date", "2024-05-16" });
    EXPECT_EQ(csvRows(result.out).size(), 1) << "only the header on a day without admissions";
}

// A gate's name is typed by whoever starts it: the day's report shows it as text in a
// spreadsheet, never as a formula, as the counter's exports do.
TEST(AdmissionsCsv, TextsASpreadsheetWouldCalculateAreWrittenAsText)
{
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front. The carriage
    // return also needs quotes, as it would otherwise end the CSV row. A comma needs only the
    // quotes, since it starts no formula.
    const struct
    {
        const char *gate;
        const char *field;
    } cases[] = {
        { "North", "North" },
        { "=1+1", "'=1+1" },
        { "+1", "'+1" },
        { "-1", "'-1" },
        { "@A1", "'@A1" },
        { "\tEast", "'\tEast" },
        { "\rWest", "\"'\rWest\"" },
        { "a,b", "\"a,b\"" },
    };
    for (const auto &c : cases) {
        gate::Admission a;
        a.ticketNo = "T1";
        a.monumentCode = 1204;
        a.visitorType = "Indian";
        a.admittedAt = "2024-05-15 09:30:00.000";
        a.gate = c.gate;
        // The gate is the last field, so the expected row is a fixed beginning plus the written
        // form of the name and CR LF.
        EXPECT_EQ(gate::admissionsCsv({ a }),
                  std::string("Ticket No,Monument,Visitor Type,Admitted "
                              "at,Gate\r\nT1,1204,Indian,2024-05-15 09:30:00.000,")
                      + c.field + "\r\n")
            << c.gate;
    }
}

TEST_F(CheckinTool, AGateOfSomeMonumentsRefusesGenuineTicketsOfOthers)
{
    // The ₹20 City Museum ticket at another monument's gate, with and without check-in.
    const QString museum = issue("KXPQDA120240515093000000C011204", 1204, "101", m_day);
    const QString fort = issue("KXPQDA120240515093000000C011301", 1301, "101", m_day);
    const QString palace = issue("KXPQDA120240515093000000C011402", 1402, "102", m_day);
    // The option may be repeated, and each use adds a monument to those admitted; the two
    // spellings mix freely.
    auto result = checkin({ "--date", "2024-05-15", "--monument", "1301", "--monument=1402" },
                          linesOf({ museum, fort, palace }));
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 3) << result.out.toStdString();
    // The answer names the ticket's own monument and the ones this gate admits, so staff can send
    // the visitor on.
    EXPECT_EQ(out[0],
              "invalid: for another monument (ticket KXPQDA120240515093000000C011204, "
              "monument 1204; this gate admits 1301, 1402)");
    EXPECT_TRUE(out[1].startsWith("valid: ticket KXPQDA120240515093000000C011301, monument 1301"));
    EXPECT_TRUE(out[2].startsWith("valid: ticket KXPQDA120240515093000000C011402, monument 1402"));
    EXPECT_EQ(admissionsIn(), 2) << "a refused ticket is not recorded";
    EXPECT_EQ(admissionsIn(" WHERE ticket_no = 'KXPQDA120240515093000000C011204'"), 0);

    // Without --checkin the limit still applies, and no admissions file is involved.
    result = run({ "--monument", "1204", museum, fort });
    EXPECT_EQ(result.exitCode, 1);
    out = lines(result.out);
    ASSERT_EQ(out.size(), 2);
    EXPECT_TRUE(out[0].startsWith("valid: ticket KXPQDA120240515093000000C011204"));
    EXPECT_TRUE(out[1].startsWith("invalid: for another monument (ticket "
                                  "KXPQDA120240515093000000C011301, monument 1301; this gate "
                                  "admits 1204)"));

    // No digits at all, a letter among them, a negative number, and a number past the 64-bit
    // range. All are usage errors, found before the genuine ticket is looked at.
    for (const char *code : { "", "12a", "-5", "99999999999999999999" }) {
        SCOPED_TRACE(code);
        result = run({ "--monument", code, museum });
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains("--monument needs a monument code"))
            << result.err.toStdString();
    }
}

TEST_F(CheckinTool, FilesThatCannotServeAreRefusedAndLeftAsTheyWere)
{
    const QString ticket = issue("KXPQDA120240515093000000C010001", 123, "102", m_day);
    const QByteArray text = "not a database, a page of notes\n";
    const QString notes = m_dir.filePath("notes.db");
    writeFile(notes, text);
    // The counter's own database: SQLite, but not an admissions file.
    const QString counterDb = m_dir.filePath("mirel_zor.db");
    // A valid SQLite file with a foreign table: being readable as a database is not enough for the
    // tool to write its own table into it.
    RawDb(counterDb, false).exec("CREATE TABLE tm_order (id INTEGER PRIMARY KEY)");
    QFile counterFile(counterDb);
    ASSERT_TRUE(counterFile.open(QIODevice::ReadOnly));
    // The bytes are kept for a comparison at the end and the file is closed, so the test holds it
    // open no longer while the program runs.
    const QByteArray counterBytes = counterFile.readAll();
    counterFile.close();
    // Day reports that are not the counter's day report.
    const QString noStatus = m_dir.filePath("other.csv");
    writeFile(noStatus, "Counter,C7\r\nUser,op\r\nDate,x\r\n\r\nTicket No,Create date\r\nT1,x\r\n");
    const QString cashSummary = m_dir.filePath("cash.csv");
    writeFile(cashSummary, "Counter,C7\r\n\r\nVisitor Type,Adults,Status\r\n");

    struct Case
    {
        const char *what;
        QStringList arguments;
        const char *error;
    };
    // Each row fails before any ticket is answered. A report must not create the file it was asked
    // to read, and 30 February is refused instead of being moved into March.
    const Case cases[] = {
        { "a text file", { "--checkin", notes, ticket }, "not an SQLite database" },
        { "another program's database", { "--checkin", counterDb, ticket }, "another program" },
        { "a folder that does not exist",
          { "--checkin", m_dir.filePath("none/a.db"), ticket },
          "cannot open" },
        { "report of a file never written", { "--checkin", m_store, "--report" }, "cannot open" },
        { "a day report without Status",
          { "--revoked", noStatus, ticket },
          "no \"Status\" column" },
        { "a report without Ticket No",
          { "--revoked", cashSummary, ticket },
          "no \"Ticket No\" column" },
        { "a missing day report",
          { "--revoked", m_dir.filePath("none.csv"), ticket },
          "cannot read it" },
        { "a day that does not exist",
          { "--checkin", m_store, "--date", "2024-02-30", ticket },
          "--date needs a day as yyyy-MM-dd" },
        { "--gate without --checkin", { "--gate", "North", ticket }, "--gate needs --checkin" },
        { "an empty gate name",
          { "--checkin", m_store, "--gate=", ticket },
          "--gate needs a name" },
        { "--report with tickets",
          { "--checkin", m_store, "--report", ticket },
          "--report takes only" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    QFile notesFile(notes);
    ASSERT_TRUE(notesFile.open(QIODevice::ReadOnly));
    // Equal bytes show that the refused files were not converted, extended or emptied by the
    // attempt to open them.
    EXPECT_EQ(notesFile.readAll(), text);
    ASSERT_TRUE(counterFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(counterFile.readAll(), counterBytes);
    // Several cases name this path, with a report, a wrong day or an empty gate name. None of them
    // may leave a new file behind.
    EXPECT_FALSE(QFile::exists(m_store));
}

TEST_F(CheckinTool, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    // For such an account the permission set below would not stop a write, so the refusal could
    // not be observed.
    if (test_system::writesReadOnlyFiles())
        GTEST_SKIP() << "the superuser writes to read-only files";
    const QString ticket = issue("KXPQDA120240515093000000C010001", 123, "102", m_day);
    // The first run creates the file and admits the ticket, which gives the second run an existing
    // file that it can read but not write.
    ASSERT_EQ(checkin({ "--date", "2024-05-15", ticket }, {}).exitCode, 0);
    QFile::setPermissions(m_store, QFileDevice::ReadOwner);
    const auto result = checkin({ "--date", "2024-05-15", ticket }, {});
    // The ticket is already in the file, yet the answer is status 2 and no line on standard
    // output: the file is refused before tickets are answered from it.
    EXPECT_EQ(result.exitCode, 2) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains("cannot write to it (read-only)")) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    // The owner's write permission returns before the file is opened again here for the count.
    QFile::setPermissions(m_store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(admissionsIn(), 1);
}

TEST_F(CheckinTool, ARefusedLineDoesNotStopTheOnesAfterIt)
{
    const QString ticket = issue("KXPQDA120240515093000000C010001", 123, "102", m_day);
    // 8 MiB is 8388608 characters, the number the answer must give: the whole line is counted as
    // one text and not split into several.
    QByteArray input = QByteArray(8 * 1024 * 1024, 'A') + '\n';
    // Puts a NUL byte after the 20th character. The line must be refused as a whole, not cut off
    // at the NUL or joined to the next.
    input += ticket.toUtf8().left(20) + '\0' + ticket.toUtf8().mid(20) + '\n';
    input += ticket.toUtf8() + '\n';
    const auto result = checkin({ "--date", "2024-05-15" }, input);
    EXPECT_EQ(result.exitCode, 1);
    const auto out = lines(result.out);
    ASSERT_EQ(out.size(), 3) << result.out.left(2000).toStdString();
    EXPECT_EQ(out[0], "invalid: too long for a ticket (8388608 characters, at most 4096)");
    EXPECT_TRUE(out[1].startsWith("invalid: not Base64")) << out[1].toStdString();
    // The intact ticket is admitted after two refusals, so neither left part of its text behind in
    // the reader.
    EXPECT_TRUE(out[2].startsWith("valid: ticket KXPQDA120240515093000000C010001"))
        << out[2].toStdString();
    EXPECT_EQ(admissionsIn(), 1);
}

TEST_F(CheckinTool, TwoGatesRacingOnOneFileAdmitEachTicketExactlyOnce)
{
    constexpr int kTickets = 1000;
    QStringList texts;
    // The running number is padded to five digits, which gives 1000 different tickets of equal
    // length. The monument codes go round 100, 101 and 102.
    for (int i = 0; i < kTickets; ++i)
        texts << issue(QString("KXPQDA120240515C01%1").arg(i, 5, 10, QChar('0')), 100 + i % 3,
                       "101", m_day);
    // Both gates scan the same tickets in the same order, so that whichever falls behind catches
    // up and then scans the very ticket the other is recording. Input and output are files, so
    // that neither gate ever waits for this test to feed or drain its pipes. (A gate that looked
    // the ticket up before recording it, without the unique key, admits tickets twice here.)
    writeFile(m_dir.filePath("scans.txt"), linesOf(texts));
    const char *names[] = { "North", "South" };
    std::vector<std::unique_ptr<QProcess>> gates;
    // Both processes are fully prepared before either is started, so their starts lie close
    // together and the runs overlap.
    for (const char *name : names) {
        auto gate = std::make_unique<QProcess>();
        gate->setProcessEnvironment(
            test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini")));
        gate->setWorkingDirectory(m_dir.path());
        gate->setStandardInputFile(m_dir.filePath("scans.txt"));
        gate->setStandardOutputFile(m_dir.filePath(QString("answers-%1.txt").arg(name)));
        gates.push_back(std::move(gate));
    }
    // No waiting between the two starts. The admissions file does not exist yet, so creating it is
    // part of the race.
    for (size_t g = 0; g < gates.size(); ++g)
        gates[g]->start(TICKET_VERIFY_EXECUTABLE,
                        { "--checkin", m_store, "--gate", names[g], "--date", "2024-05-15" });
    std::map<QByteArray, int> admitted;
    std::map<QByteArray, QByteArray> refusedBy; // ticket → gate that says it is already in
    std::map<std::string, int> admittedBy;
    for (size_t g = 0; g < gates.size(); ++g) {
        // The gates run at the same time, so waiting for the first does not hold up the second,
        // whose answers collect in its file.
        ASSERT_TRUE(gates[g]->waitForFinished(180000));
        QFile answers(m_dir.filePath(QString("answers-%1.txt").arg(names[g])));
        ASSERT_TRUE(answers.open(QIODevice::ReadOnly));
        const auto out = lines(answers.readAll());
        ASSERT_EQ(out.size(), kTickets) << gates[g]->readAllStandardError().toStdString();
        for (const QByteArray &line : out) {
            if (line.startsWith("valid: ticket ")) {
                // "valid: ticket " is 14 characters long, and the number runs from there to the
                // first comma.
                ++admitted[line.mid(14, line.indexOf(',') - 14)];
                ++admittedBy[names[g]];
            } else {
                ASSERT_TRUE(line.startsWith("invalid: already admitted (ticket "))
                    << line.toStdString();
                // The same for a refusal: 34 characters come before the number, and a blank ends
                // it.
                const QByteArray number = line.mid(34, line.indexOf(' ', 34) - 34);
                // Each gate scans a ticket once, so a refusal must name the other gate, which is
                // names[1 - g]. Its own name here would mean that it met its own record.
                EXPECT_TRUE(line.endsWith(QByteArray(" by gate ") + names[1 - g] + ")"))
                    << line.toStdString();
                refusedBy[number] = names[g];
            }
        }
    }
    // 1000 different tickets, each admitted once, and below 1000 refused: of the two answers for
    // each ticket exactly one is valid.
    ASSERT_EQ(admitted.size(), size_t(kTickets));
    for (const auto &[number, times] : admitted)
        ASSERT_EQ(times, 1) << number.toStdString();
    EXPECT_EQ(refusedBy.size(), size_t(kTickets));
    EXPECT_EQ(admissionsIn(), kTickets);
    // How the tickets are shared between the gates is left open, as it depends on timing; only the
    // sum is fixed.
    EXPECT_EQ(admittedBy["North"] + admittedBy["South"], kTickets);
}

namespace {

// A gate cut short while tickets stream in, on a file that already holds the first of them.
class CheckinCutShort : public CheckinTool
{
protected:
    static constexpr int kTickets = 200;

    // Admits the first ticket before the run that is cut short. The file and its table then exist
    // already, and the first answer of the later run is a known refusal.
    void SetUp() override
    {
        CheckinTool::SetUp();
        for (int i = 0; i < kTickets; ++i)
            m_texts << issue(QString("KXPQDA120240515C02%1").arg(i, 5, 10, QChar('0')), 123, "102",
                             m_day);
        ASSERT_EQ(checkin({ "--date", "2024-05-15", m_texts[0] }, {}).exitCode, 0);
    }

    // All of them once more: each is admitted now or was before, never twice.
    void expectEachAdmittedOnceAtTheEnd()
    {
        // Counts what survived before scanning all tickets again. With 120 rows left, the run must
        // admit exactly 80 more. A ticket recorded but not recognised, or one lost and still
        // refused, would break the sum of 200.
        const std::int64_t before = admissionsIn();
        const auto result = checkin({ "--date", "2024-05-15" }, linesOf(m_texts));
        const auto last = lines(result.out);
        ASSERT_EQ(last.size(), kTickets);
        const auto admittedNow = std::count_if(
            last.begin(), last.end(), [](const QByteArray &l) { return l.startsWith("valid: "); });
        EXPECT_EQ(before + admittedNow, kTickets);
        EXPECT_EQ(admissionsIn(), kTickets);
    }

    // For tests that start the process themselves instead of through run(), so they use the same
    // settings file.
    QProcessEnvironment environment() const
    {
        return test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
    }

    // Names no tickets, so the program reads them from standard input, which lets a test control
    // when each one arrives.
    QStringList arguments() const { return { "--checkin", m_store, "--date", "2024-05-15" }; }
    QStringList m_texts;
};

} // namespace

// Through bash's ulimit: Windows has no limit on the size of a process's files.
TEST_F(CheckinCutShort, AFullDiskLeavesEachTicketAdmittedOnceOrNotAtAll)
{
    // The disk fills: no file of the process may grow past 64 KiB.
    QProcess process;
    process.setProcessEnvironment(environment());
    // Ignoring XFSZ is inherited through exec, so a write past the limit fails with an error
    // instead of ending the process. bash counts ulimit -f in units of 1024 bytes. The program's
    // path arrives as $0 and its arguments as $@.
    process.start("/bin/bash",
                  QStringList { "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"",
                                TICKET_VERIFY_EXECUTABLE }
                      + arguments());
    ASSERT_TRUE(process.waitForStarted());
    process.write(linesOf(m_texts));
    // Ends the input; without this the program would go on waiting for lines and the wait below
    // would run out.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    auto out = lines(process.readAllStandardOutput());
    // Every ticket gets an answer even after the disk is full, so a failed record does not end the
    // run.
    ASSERT_EQ(out.size(), kTickets);
    int answeredValid = 1; // the first, admitted before
    int notRecorded = 0;
    // Skips the first answer, the refusal of the ticket admitted in SetUp, which the starting
    // value of 1 already counts.
    for (const QByteArray &line : out.mid(1)) {
        if (line.startsWith("valid: "))
            ++answeredValid;
        else if (line.startsWith("invalid: not admitted, the admission could not be recorded ("))
            ++notRecorded;
        else
            ADD_FAILURE() << line.toStdString();
    }
    EXPECT_GT(notRecorded, 0) << "the limit was never reached";
    EXPECT_EQ(RawDb(m_store).scalar("PRAGMA integrity_check").toString(), "ok");
    // Equality works both ways: no ticket answered as valid is missing, and none answered as not
    // recorded is in the file after all.
    EXPECT_EQ(admissionsIn(), answeredValid);
    // This run has no size limit, so the tickets that could not be recorded are admitted now.
    expectEachAdmittedOnceAtTheEnd();
}

TEST_F(CheckinCutShort, AKillLeavesEachTicketAdmittedOnceOrNotAtAll)
{
    // Killed at some moment while the tickets stream in: every ticket it answered as admitted is
    // in the file, and at most the one in hand besides.
    const std::int64_t before = admissionsIn();
    auto gate = test_support::startProgram(TICKET_VERIFY_EXECUTABLE, arguments(), m_dir.path(),
                                           environment());
    ASSERT_TRUE(gate->waitForStarted());
    // A scanner types one line and waits: the answer comes while standard input stays open.
    gate->write(m_texts[0].toUtf8() + '\n');
    QByteArray answered;
    // Ends at the first complete line or after 10 seconds without output, so a program that held
    // its answers back would fail the check below instead of blocking the test.
    while (!answered.contains('\n') && gate->waitForReadyRead(10000))
        answered += gate->readAllStandardOutput();
    ASSERT_TRUE(answered.startsWith("invalid: already admitted (ticket KXPQDA120240515C0200000 "))
        << answered.toStdString();
    // The input is not closed, so the process cannot come to its normal end and is still running
    // when it is killed.
    gate->write(linesOf(m_texts.mid(1)));
    // Waits for at least 100 answers, so the kill falls among the admissions and not before them.
    while (answered.count('\n') < kTickets / 2 && gate->waitForReadyRead(10000))
        answered += gate->readAllStandardOutput();
    gate->kill();
    gate->waitForFinished();
    // Picks up what the program had already written to the pipe; those answers count as given.
    answered += gate->readAllStandardOutput();
    // The first line is a refusal, so every valid answer has a line end in front of it and is
    // counted.
    const std::int64_t newlyAdmitted = answered.count("\nvalid: ");
    EXPECT_EQ(RawDb(m_store).scalar("PRAGMA integrity_check").toString(), "ok");
    const std::int64_t after = admissionsIn();
    // A ticket is recorded before it is answered, so a kill between the two leaves one row more
    // than there are answers. With 1 row before and 120 valid answers, 121 or 122 rows are right.
    EXPECT_GE(after, before + newlyAdmitted);
    EXPECT_LE(after, before + newlyAdmitted + 1);
    expectEachAdmittedOnceAtTheEnd();
}
