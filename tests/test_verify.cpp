// The gate's check of a ticket's QR text: the known answers, texts a counter wrote, tampered
// texts with the reason each is refused, and the ticket-verify tool as a process.

#include "services/qrCodeGeneratorService.h"
#include "support/programRun.h"
#include "support/testEnv.h"
#include "ticketVerifier.h"
#include "utils/wireCrypto.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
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

gate::TicketKeys keysOf(const Settings &settings)
{
    return { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
             settings.qrChecksumSuffix.toStdString() };
}

struct QrVector
{
    std::string ticketNo;
    std::int64_t monumentCode = 0;
    std::string visitorType;
    std::string validityDate;
    std::string jsonText;
    std::string qrText;
};

std::vector<QrVector> qrVectors()
{
    std::vector<QrVector> vectors;
    for (const QJsonValue &v : wireVectors().value("qr").toArray()) {
        const QJsonObject o = v.toObject();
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
    return wire::base64Encode(wire::aesCbcEncrypt(plain, keys.aesKey, keys.aesIv));
}

std::string checksumOf(const std::string &ticketNo, const std::string &type,
                       const std::string &date, const std::string &monument,
                       const std::string &suffix)
{
    return wire::toHex(
        wire::sha256(ticketNo + '|' + type + '|' + date + '|' + monument + '|' + suffix));
}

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
    text[index] = text[index] == 'A' ? 'B' : 'A';
    return text;
}

void expectNoSecrets(const std::string &text, const gate::TicketKeys &keys)
{
    EXPECT_EQ(text.find(keys.aesKey), std::string::npos) << text;
    EXPECT_EQ(text.find(keys.aesIv), std::string::npos) << text;
    EXPECT_EQ(text.find(keys.checksumSuffix), std::string::npos) << text;
}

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
        ASSERT_FALSE(qr.empty());

        const gate::TicketCheck check = gate::checkTicket(qr, m_keys);
        ASSERT_TRUE(check.valid()) << gate::reportLine(check);
        EXPECT_EQ(check.ticketNo, sale.ticketNo);
        EXPECT_EQ(check.monumentCode, sale.monumentCode);
        EXPECT_EQ(check.visitorType, sale.visitorType);
        EXPECT_EQ(check.validityDate, sale.validityDate);

        gate::TicketKeys otherSuffix = m_keys;
        otherSuffix.checksumSuffix += "x";
        EXPECT_EQ(gate::checkTicket(qr, otherSuffix).fault, TicketFault::ChecksumMismatch);
    }
}

TEST_F(TicketCheck, TamperedTextsAreRefusedWithTheirReason)
{
    const QrVector &v = m_vectors.at(0); // KXPQ…123, monument 123, Foreigner, 15/05/2024
    const std::string json = v.jsonText;
    const std::string checksum
        = checksumOf(v.ticketNo, "Foreigner", "15/05/2024", "123", m_keys.checksumSuffix);
    ASSERT_NE(json.find(checksum), std::string::npos) << "the fixture's checksum rule";
    // The JSON with one member changed and its checksum made to match again.
    const auto resealed = [&](const std::string &from, const std::string &to,
                              const std::string &type, const std::string &date) {
        const std::string changed = replaced(json, from, to);
        return seal(replaced(changed, checksum,
                             checksumOf(v.ticketNo, type, date, "123", m_keys.checksumSuffix)),
                    m_keys);
    };
    gate::TicketKeys wrongKey = m_keys;
    wrongKey.aesKey[5] ^= 1;
    gate::TicketKeys wrongVector = m_keys;
    wrongVector.aesIv[0] ^= 1;

    struct Case
    {
        const char *what;
        std::string text;
        TicketFault fault;
        const char *detail; // part of the report line
        gate::TicketKeys keys;
    };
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
        EXPECT_EQ(line.rfind("invalid: " + gate::faultText(c.fault), 0), 0u) << line;
        EXPECT_NE(line.find(c.detail), std::string::npos) << line;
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
    EXPECT_EQ(gate::reportLine(check),
              "valid: ticket KX\\x1B[2J\\\\n, monument 123, Foreigner, valid on 15/05/2024");
}

// ---------------------------------------------------------------------------------------------
// ticket-verify as a process

namespace {

class VerifyTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const Settings s = testSettings();
        m_settings = "[service]\nbase_url = "
                     "https://127.0.0.1:8443/zoroffline/v1/api/\n[security]\nchecksum_key = "
            + s.checksumKey + "\naes_key = " + s.aesKey + "\naes_iv = " + s.aesIv
            + "\nqr_checksum_suffix = " + s.qrChecksumSuffix + "\n";
        writeFile(m_dir.filePath("counter.ini"), m_settings);
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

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
        expectNoSecrets(result.out.toStdString() + result.err.toStdString(), keys);
        return result;
    }

    static QList<QByteArray> lines(const QByteArray &out)
    {
        QList<QByteArray> list = out.split('\n');
        if (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        return list;
    }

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

    // Without COUNTER_CONFIG: the counter's own settings file in the user's config folder.
    writeFile(m_dir.filePath("home/.config/TicketCounter/ticket-counter/counter.ini"), m_settings);
    result = run({ first }, {}, false);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out).size(), 1);
}

TEST_F(VerifyTool, UsageAndSettingsErrorsEndWithStatusTwo)
{
    const QString ticket = QString::fromStdString(m_vectors.at(0).qrText);

    auto result = run({ "--help" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("Usage: ticket-verify [--config FILE] [QR_TEXT...]"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("Exit status")) << result.out.toStdString();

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
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }

    // A malformed key is named, never shown.
    writeFile(m_dir.filePath("counter.ini"),
              QByteArray(m_settings).replace("aes_key = ", "aes_key = x"));
    result = run({ ticket });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("security/aes_key")) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
}
