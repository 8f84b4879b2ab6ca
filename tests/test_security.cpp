// Request checksum, AES operations, password envelopes and password digests, against the known
// answers shared with the service and the gate verifier.

#include "services/encrypt_decrypt.h"
#include "services/passwordDigest.h"
#include "services/requestChecksumService.h"
#include "support/testEnv.h"
#include "wire/wireCrypto.h"
#include "wire/wireJson.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace {

// Read with nlohmann's ordered_json: key order is part of what the vectors test.
const wire::Json &vectors()
{
    // The file is parsed once, on first use, and the reference stays valid for the whole run. If
    // the lambda throws, the static remains uninitialised and the next call tries again.
    static const wire::Json v = [] {
        QFile file(QStringLiteral(COUNTER_WIRE_VECTORS));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the wire vectors");
        return wire::Json::parse(file.readAll().toStdString());
    }();
    return v;
}

QString str(const wire::Json &j)
{
    // A vector entry that is not a string makes get throw, so a malformed vector fails the test
    // instead of comparing as empty.
    return QString::fromStdString(j.get<std::string>());
}

QByteArray hex(const wire::Json &j)
{
    return QByteArray::fromHex(QByteArray::fromStdString(j.get<std::string>()));
}

// Unlike the sales fixture, this one does not initialise the database. The file appears when
// something is first logged, which is why hasLog can take its mere existence as proof of a log
// write.
class SecurityTest : public StoreTest
{
protected:
    qlonglong logRows(const QString &module)
    {
        return RawDb(dbFile())
            .scalar("SELECT COUNT(*) FROM activity_log WHERE al_module = '" + module + "'")
            .toLongLong();
    }
    bool hasLog() { return QFile::exists(dbFile()); }
};

} // namespace

// The known-answer loops below pass over whatever a section holds: an emptied or shortened
// section would leave them asserting nothing, so the cases are counted here.
TEST(WireVectors, EverySectionHoldsItsCases)
{
    const std::pair<const char *, std::size_t> sections[] = {
        { "checksum", 7 },
        { "json_text", 3 },
        { "real_text", 12 },
        { "fixed_encrypt", 5 },
        { "fixed_decrypt_fails", 4 },
        { "password_envelope", 3 },
        { "qr", 3 },
    };
    for (const auto &[name, cases] : sections) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(vectors().contains(name));
        EXPECT_EQ(vectors()[name].size(), cases);
    }
}

TEST(WireJson, TextsMatchTheKnownAnswers)
{
    for (const auto &c : vectors()["json_text"])
        EXPECT_EQ(wire::jsonText(c["value"]), c["text"].get<std::string>());
    for (const auto &c : vectors()["real_text"])
        EXPECT_EQ(wire::jsonText(c["value"]), c["text"].get<std::string>());
    for (const auto &c : vectors()["checksum"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        // The signature covers the serialized text, so key order and number format must match to
        // the byte; checking both texts here separates a serialization fault from a hashing one.
        EXPECT_EQ(wire::jsonText(c["request"]), c["request_json"].get<std::string>());
        EXPECT_EQ(wire::jsonText(c["data"]), c["data_json"].get<std::string>());
    }
}

TEST(WireJson, CannotCarryNonFiniteReals)
{
    wire::Json j = wire::Json::object();
    // JSON has no form for these values and nlohmann's own dump would write null, which would
    // change the data unnoticed; jsonText throws instead.
    j["x"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(wire::jsonText(j), wire::JsonTextError);
    j["x"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(wire::jsonText(j), wire::JsonTextError);
}

TEST_F(SecurityTest, ChecksumMatchesTheKnownAnswers)
{
    for (const auto &c : vectors()["checksum"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        EXPECT_EQ(RequestChecksumService::matchHMacPdfHeader(c["request"], c["data"]),
                  str(c["signReq"]));
        // The signed input is the two JSON texts joined by a single pipe, request first.
        EXPECT_EQ(wire::jsonText(c["request"]) + "|" + wire::jsonText(c["data"]),
                  c["hmac_input"].get<std::string>());
    }
    EXPECT_FALSE(hasLog()) << "a successful checksum writes nothing";
}

TEST_F(SecurityTest, ChecksumFailureLogsOnceAndGivesEmptyText)
{
    wire::Json data = wire::Json::object();
    // NaN makes the serialization throw inside the checksum call; the caller sees an empty text,
    // not an exception.
    data["amount"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(RequestChecksumService::matchHMacPdfHeader(wire::Json::object(), data), "");
    const auto rows
        = RawDb(dbFile()).query("SELECT al_error, al_msg, al_op, al_type, al_who FROM activity_log "
                                "WHERE al_module = 'Request CheckSum'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0][0].toString().isEmpty());
    EXPECT_EQ(rows[0][1].toString(), "");
    EXPECT_EQ(rows[0][2].toString(), "matchHMacPdfHeader");
    EXPECT_EQ(rows[0][3].toString(), "");
}

TEST_F(SecurityTest, FixedVectorEncryptionMatchesAndRoundTrips)
{
    for (const auto &c : vectors()["fixed_encrypt"]) {
        // Key and vector come from the settings, so equal input gives equal output and can be
        // compared with a stored answer.
        EXPECT_EQ(SecurityUtil::_encrypt(str(c["plain"])), str(c["base64"]));
        EXPECT_EQ(SecurityUtil::_decrypt(str(c["base64"])), str(c["plain"]));
    }
    // Padding fills up the last block, so a text shorter than 16 bytes becomes one 16-byte block,
    // which is 24 base64 characters.
    EXPECT_EQ(SecurityUtil::_encrypt("").size(), 24);
    EXPECT_FALSE(hasLog());
}

TEST_F(SecurityTest, QrTextIsTheFixedVectorEncryptionOfItsJson)
{
    for (const auto &c : vectors()["qr"])
        EXPECT_EQ(SecurityUtil::_encrypt(str(c["json_text"])), str(c["qr_text"]));
}

TEST_F(SecurityTest, FailedDecryptionsGiveEmptyTextAndOneRowEach)
{
    qlonglong expectedRows = 0;
    for (const auto &c : vectors()["fixed_decrypt_fails"]) {
        SCOPED_TRACE(c.get<std::string>());
        EXPECT_EQ(SecurityUtil::_decrypt(str(c)), "");
        ++expectedRows;
        // Comparing the running count after each input catches both a failure that logs nothing
        // and one that logs twice, which a single total could hide.
        EXPECT_EQ(logRows("Encryption"), expectedRows);
    }
    // Valid padding over bytes that are not UTF-8 is a failure too.
    const Settings s = testSettings();
    // Encrypting with the real key and vector makes the block and padding checks pass, so the
    // conversion to text is the step that must fail: 0xFF cannot occur in UTF-8.
    const auto bad = wire::aesCbcEncrypt("\xff\xfe", s.aesKey.toStdString(), s.aesIv.toStdString());
    EXPECT_EQ(SecurityUtil::_decrypt(QString::fromStdString(wire::base64Encode(bad))), "");
    const auto rows
        = RawDb(dbFile()).query("SELECT DISTINCT al_op, al_type, al_msg, al_who FROM activity_log");
    // DISTINCT folds all failures together, so a single row proves that every kind of failure is
    // logged under the same labels.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "getDecryptedValue");
    EXPECT_EQ(rows[0][1].toString(), "SecurityUtils");
    EXPECT_EQ(rows[0][2].toString(), "");
    // The key never reaches the log.
    EXPECT_EQ(
        RawDb(dbFile())
            .scalar("SELECT COUNT(*) FROM activity_log WHERE al_error LIKE '%" + s.aesKey + "%'")
            .toInt(),
        0);
}

TEST_F(SecurityTest, PasswordEnvelopesMatchTheKnownAnswers)
{
    for (const auto &c : vectors()["password_envelope"]) {
        SCOPED_TRACE(c["password"].get<std::string>());
        // This variant takes the vector, the time and the random bytes as arguments, which makes
        // the envelope repeatable; encryptPassword supplies them itself.
        const QString text = SecurityUtil::_encryptPasswordWith(
            str(c["password"]), hex(c["iv_hex"]), c["millis"].get<qint64>(), hex(c["random_hex"]));
        EXPECT_EQ(text, str(c["base64"]));
        EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()).size(),
                  c["length_before_base64"].get<int>());
    }
    // The time is written as eight bytes, highest first and padded with zeros; negative numbers
    // use two's complement, so -2 ends in fe.
    EXPECT_EQ(SecurityUtil::_longToBytes(1714550400123).toHex(), "0000018f332ae47b");
    EXPECT_EQ(SecurityUtil::_longToBytes(-2).toHex(), "fffffffffffffffe");
}

TEST_F(SecurityTest, PasswordEnvelopeCarriesTheClockTimeAndDiffersEveryCall)
{
    const QString a = SecurityUtil::encryptPassword("Abcdef1!");
    const QString b = SecurityUtil::encryptPassword("Abcdef1!");
    // An envelope of 64 bytes needs 22 base64 groups of four characters, the last one padded,
    // which gives 88.
    EXPECT_EQ(a.size(), 88);
    // The test clock does not move between the two calls, so the difference has to come from the
    // random parts.
    EXPECT_NE(a, b);
    // Opening takes the key but no vector, and goes through the wire layer instead of
    // SecurityUtil, so a mistake made in both directions of one class would still show.
    const auto opened
        = wire::openPasswordEnvelope(a.toStdString(), testSettings().aesKey.toStdString());
    EXPECT_EQ(opened.password, "Abcdef1!");
    // The clock counts microseconds and the envelope milliseconds, hence the division.
    EXPECT_EQ(opened.millis, m_clock.nowMicros() / 1000);
    EXPECT_EQ(SecurityUtil::_generateRandomBytes().size(), 16);
    EXPECT_NE(SecurityUtil::_generateRandomBytes(), SecurityUtil::_generateRandomBytes());
}

TEST_F(SecurityTest, PasswordDigestsAreSaltedAndVerifyOnlyTheirPassword)
{
    const QString d1 = passwordDigest("Secret@123");
    const QString d2 = passwordDigest("Secret@123");
    // Each digest has its own salt, so two digests of one password cannot be compared as text;
    // verifyPasswordDigest reads salt and cost from the digest itself.
    EXPECT_NE(d1, d2);
    EXPECT_TRUE(d1.startsWith("$argon2id$"));
    EXPECT_FALSE(d1.contains("Secret@123"));
    EXPECT_TRUE(d1.contains("m=8,t=1")) << "the cost comes from the settings";
    EXPECT_TRUE(verifyPasswordDigest(d1, "Secret@123"));
    EXPECT_TRUE(verifyPasswordDigest(d2, "Secret@123"));
    EXPECT_FALSE(verifyPasswordDigest(d1, "Secret@124"));
    EXPECT_FALSE(verifyPasswordDigest(d1, "secret@123"));
    // Input that is not in the encoded digest form gives false, not an exception, even when both
    // arguments are equal.
    EXPECT_FALSE(verifyPasswordDigest("Secret@123", "Secret@123"))
        << "a clear text is not a digest";
    EXPECT_FALSE(verifyPasswordDigest("", ""));
    const QString unicode = passwordDigest("pässwörd!");
    EXPECT_TRUE(verifyPasswordDigest(unicode, "pässwörd!"));
}

TEST(WireCrypto, Base64DecodingIsStrict)
{
    // In order: characters outside the alphabet, a length that is not a multiple of four, padding
    // before the end, too much padding, and a valid text followed by a newline. A lenient decoder
    // such as QByteArray::fromBase64 by default would skip some of these.
    for (const char *bad : { "not base64!!", "abc", "ab=c", "a===", "YWJj\n" })
        EXPECT_THROW(wire::base64Decode(bad), wire::CryptoError) << bad;
    EXPECT_EQ(wire::base64Decode("YWI="), "ab");
    EXPECT_EQ(wire::base64Decode(""), "");
}

TEST(PasswordCostSetting, IsReadAndChecked)
{
    QTemporaryDir dir;
    auto load = [&](const QString &cost) {
        const QString path = dir.filePath("counter.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The cost line is appended last so that it falls under [security]; an empty argument
        // leaves the key out and so tests the default, Interactive.
        f.write(("[service]\nbase_url = https://127.0.0.1/zoroffline/v1/api/\n[security]\n"
                 "checksum_key = ChecksumKey16Chr\naes_key = AesKeyForTests-32-characters-abc\n"
                 "aes_iv = InitVector16Char\nqr_checksum_suffix = s\n"
                 + cost)
                    .toUtf8());
        // Closing flushes the text to disk before Settings::load opens the same path.
        f.close();
        return Settings::load(path);
    };
    EXPECT_EQ(load("").passwordHashCost, Settings::PasswordHashCost::Interactive);
    EXPECT_EQ(load("password_hash_cost = minimum\n").passwordHashCost,
              Settings::PasswordHashCost::Minimum);
    EXPECT_EQ(load("password_hash_cost = moderate\n").passwordHashCost,
              Settings::PasswordHashCost::Moderate);
    // A try block is used because the message matters too: it must name the offending key.
    // ADD_FAILURE is reached only if load returns normally.
    try {
        load("password_hash_cost = cheap\n");
        ADD_FAILURE() << "accepted";
    } catch (const SettingsError &e) {
        EXPECT_TRUE(QString(e.what()).contains("security/password_hash_cost"));
    }
}
