// Texts of dates and amounts, settings and paths.

#include "platform/paths.h"
#include "services/jwt.h"
#include "services/sessionCountdown.h"
#include "services/settings.h"
#include "support/testEnv.h"
#include "utils/textFormats.h"
#include "wire/visitorCategories.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

// The demo's data is written in Python beside the program: its fee rows must name every visitor
// category with its code, in the order of the one list.
TEST(VisitorCategories, TheDemosFeesCoverEveryCategory)
{
    QFile demo(COUNTER_DEMO_SCRIPT);
    // Ending the test here keeps an unreadable script from showing up as an empty list of fee
    // rows.
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(demo.readAll());
    QStringList written;
    // A row counts when it opens with a bracket, a quoted name of letters, and a three-digit code
    // followed by a comma and one space. The opening ("Indian", 101, gives "Indian=101". A row
    // spaced in another way does not match and would show up as missing.
    const QRegularExpression row(QStringLiteral("\\(\"([A-Za-z]+)\", (\\d{3}), "));
    for (auto match = row.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        written << m.captured(1) + '=' + m.captured(2);
    }
    // The name is passed with its length, so the text does not depend on a terminating zero.
    QStringList expected;
    for (const wire::VisitorCategory &category : wire::kVisitorCategories)
        expected << QString::fromLatin1(category.name.data(), qsizetype(category.name.size())) + '='
                + QString::number(category.code);
    // Lists compare by length and position, so a missing, extra, repeated or swapped row fails the
    // test.
    EXPECT_EQ(written, expected);
}

TEST(VisitorCategories, ACodeGivesItsCategoryAndAnyOtherTextTheFirst)
{
    // 105 lies just past the last code. "10x" and "0102" guard against a lenient conversion: read
    // as a number, "0102" would be 102 and give Foreigner instead of the first category.
    const struct
    {
        const char *code;
        const char *name;
    } cases[] = { { "101", "Indian" },  { "102", "Foreigner" }, { "103", "SAARC" },
                  { "104", "BIMSTEC" }, { "105", "Indian" },    { "", "Indian" },
                  { "10x", "Indian" },  { "0102", "Indian" } };
    for (const auto &c : cases)
        EXPECT_EQ(wire::visitorCategoryOfCode(c.code).name, c.name) << c.code;
    EXPECT_TRUE(wire::isVisitorCategoryName("SAARC"));
    // Names match with their exact case.
    EXPECT_FALSE(wire::isVisitorCategoryName("saarc"));
}

TEST(TextFormats, RealTextMatchesTheKnownAnswers)
{
    const QJsonArray cases = wireVectors().value("real_text").toArray();
    // Without this check, a missing or renamed list would let the loop below pass with nothing
    // compared.
    ASSERT_FALSE(cases.isEmpty());
    for (const auto &c : cases) {
        const QJsonObject o = c.toObject();
        EXPECT_EQ(realText(o.value("value").toDouble()), o.value("text").toString());
    }
    // These fix the form of the exponent: no padding zero, so 1e-7 and not 1e-07, and a plus sign
    // when it is positive.
    EXPECT_EQ(realText(-0.25), "-0.25");
    EXPECT_EQ(realText(1e-7), "1e-7");
    EXPECT_EQ(realText(2.5e21), "2.5e+21");
}

TEST(TextFormats, TimestampsShowMicrosecondsOnlyWhenNotZero)
{
    // QDateTime holds nothing finer than milliseconds, so the microseconds are added to the number
    // by hand. The base ends in 123000: adding 456 gives .123456, and adding 7 gives .123007, with
    // its zeros kept.
    const QDateTime local(QDate(2024, 5, 1), QTime(13, 45, 12, 123));
    const qint64 micros = local.toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(timestampText(micros), "2024-05-01 13:45:12.123");
    EXPECT_EQ(timestampText(micros + 456), "2024-05-01 13:45:12.123456");
    EXPECT_EQ(timestampText(micros + 7), "2024-05-01 13:45:12.123007");
    EXPECT_EQ(isoTimestampText(micros + 456), "2024-05-01T13:45:12.123456");
    // The ISO form keeps three decimals even on a whole second.
    EXPECT_EQ(
        isoTimestampText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch() * 1000),
        "2024-01-02T03:04:05.000");
    EXPECT_EQ(dayText(local), "2024-05-01");
    // Years below 1000 are padded to four digits, so that the texts still sort by date. A null
    // date gives an empty text.
    EXPECT_EQ(dayText(QDate(987, 6, 5)), "0987-06-05");
    EXPECT_EQ(dayText(QDate()), "");
    EXPECT_EQ(dayMonthYearText(QDate(2024, 5, 1)), "01-May-2024");
    // Written by hand, the texts say what Qt's patterns say, at any hour of the year.
    for (qint64 ms = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).toMSecsSinceEpoch(), step = 0;
         step < 1500; ++step, ms += 6 * 3600 * 1000 + 7 * 60 * 1000 + 13 * 1000 + 7) {
        // One step is 22,033,007 ms, so 1500 of them cover about 382 days: all of 2024 with its
        // leap day, at shifting hours, minutes, seconds and milliseconds.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        // The time has no part below a millisecond, so Qt's three-decimal pattern is comparable.
        // ASSERT stops at the first difference instead of reporting up to 1500.
        ASSERT_EQ(isoTimestampText(ms * 1000), at.toString("yyyy-MM-ddTHH:mm:ss.zzz"));
        ASSERT_EQ(dayText(at.date()), at.toString("yyyy-MM-dd"));
    }

    // The clock is declared before the override, so the override is destroyed first and does not
    // outlive the clock it was given.
    FakeClock clock(local, 456);
    ClockOverride use(clock);
    EXPECT_EQ(nowTimestampText(), "2024-05-01 13:45:12.123456");
    EXPECT_EQ(nowIsoTimestampText(), "2024-05-01T13:45:12.123456");
    EXPECT_EQ(nowDayText(), "2024-05-01");
}

class SettingsFile : public ::testing::Test
{
protected:
    // Each call replaces the same counter.ini, so a test can load several contents in turn. The
    // file object is destroyed on return, which closes the file and puts the whole content on disk
    // before Settings reads it.
    QString write(const QString &content)
    {
        const QString path = m_dir.filePath("counter.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
        return path;
    }
    // The accepted baseline, from which the other tests make variants by appending or replacing
    // text. It ends with a line end inside [security], so appended settings must open their own
    // section.
    static QString valid()
    {
        return "; counter settings\n[service]\nbase_url = "
               "https://tickets.example/zoroffline/v1/api/\n"
               "timeout_seconds = 12\n\n[security]\nchecksum_key = Check,sumKey16Ch\n"
               "aes_key = AesKeyForTests-32-characters-abc\naes_iv = InitVector16Char\n"
               "qr_checksum_suffix = suffix\n";
    }
    // Removes the folder with its files when the fixture is destroyed, so no settings pass from
    // one test to the next.
    QTemporaryDir m_dir;
};

TEST_F(SettingsFile, ValidFileIsReadAsWritten)
{
    const Settings s = Settings::load(write(valid()));
    EXPECT_EQ(s.serviceBaseUrl.toString(), "https://tickets.example/zoroffline/v1/api/");
    EXPECT_EQ(s.networkTimeoutSeconds, 12);
    EXPECT_EQ(s.checksumKey, "Check,sumKey16Ch"); // a comma is part of the key, not a list
    EXPECT_EQ(s.aesKey, "AesKeyForTests-32-characters-abc");
    EXPECT_EQ(s.aesIv, "InitVector16Char");
    EXPECT_EQ(s.qrChecksumSuffix, "suffix");
    // The baseline has no ca_file, and leaving it out is not an error.
    EXPECT_EQ(s.caFile, "");
}

TEST_F(SettingsFile, TheGatesDeadlineAndMonumentNamesAreOptional)
{
    Settings s = Settings::load(write(valid()));
    EXPECT_EQ(s.gateServerDeadlineMs, 1500);
    EXPECT_TRUE(s.monumentNames.isEmpty());
    // Monument keys are read as numbers, and the comma in a name belongs to the name, as it does
    // in the checksum key.
    s = Settings::load(write(valid()
                             + "[gate]\nserver_deadline_ms = 800\n[monuments]\n1204 = City Museum, "
                               "Old Town\n1301 = Old Fort\n"));
    EXPECT_EQ(s.gateServerDeadlineMs, 800);
    EXPECT_EQ(s.monumentNames,
              (QMap<qint64, QString> { { 1204, "City Museum, Old Town" }, { 1301, "Old Fort" } }));
}

TEST_F(SettingsFile, BadValuesNameTheKeyAndTheFileButNeverTheValue)
{
    // `from` is a piece of the valid file, `to` is what replaces it, and `key` is the section and
    // name that the error must mention.
    struct Case
    {
        QString from, to, key;
    };
    // Each case breaks one rule. The first two change a length by one character: 17 instead of 16,
    // and 31 instead of 32. The next value has 15 characters but 16 bytes in UTF-8, so counting
    // bytes alone would let it through. The others leave out or empty a required value, use plain
    // http, give text for a number, name a certificate file that does not exist, set too short a
    // deadline, or give a monument a key that is no number or an empty name.
    const std::vector<Case> cases = {
        { "checksum_key = Check,sumKey16Ch", "checksum_key = Check,sumKey16Chx",
          "security/checksum_key" },
        { "aes_key = AesKeyForTests-32-characters-abc", "aes_key = AesKeyForTests-32-characters-ab",
          "security/aes_key" },
        { "aes_iv = InitVector16Char", "aes_iv = InitVector16Châ", "security/aes_iv" },
        { "aes_iv = InitVector16Char", "", "security/aes_iv" },
        { "qr_checksum_suffix = suffix", "qr_checksum_suffix =", "security/qr_checksum_suffix" },
        { "base_url = https://tickets.example/zoroffline/v1/api/",
          "base_url = http://tickets.example/api/", "service/base_url" },
        { "timeout_seconds = 12", "timeout_seconds = soon", "service/timeout_seconds" },
        { "timeout_seconds = 12", "ca_file = /nonexistent/ca.pem", "service/ca_file" },
        { "qr_checksum_suffix = suffix",
          "qr_checksum_suffix = suffix\n[gate]\nserver_deadline_ms = 50",
          "gate/server_deadline_ms" },
        { "qr_checksum_suffix = suffix",
          "qr_checksum_suffix = suffix\n[monuments]\nfort = Old Fort", "monuments/fort" },
        { "qr_checksum_suffix = suffix",
          "qr_checksum_suffix = suffix\n[monuments]\n1301 =", "monuments/1301" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        QString content = valid();
        // If valid() changes and `from` is no longer in it, the case stops here with a clear cause
        // instead of loading an unchanged file.
        ASSERT_TRUE(content.contains(c.from));
        const QString path = write(content.replace(c.from, c.to));
        try {
            Settings::load(path);
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError &e) {
            const QString text = e.what();
            EXPECT_TRUE(text.contains(c.key)) << e.what();
            EXPECT_TRUE(text.contains(path)) << e.what();
            // Takes what follows the first equals sign: "timeout_seconds = soon" gives "soon".
            const QString value = c.to.section('=', 1).trimmed();
            // An empty value is skipped, because every text contains the empty text and the check
            // would fail.
            if (!value.isEmpty()) {
                EXPECT_FALSE(text.contains(value)) << e.what();
            }
        }
    }
}

TEST_F(SettingsFile, MissingFileIsNamedAndTheEnvironmentChoosesTheFile)
{
    const QString missing = m_dir.filePath("absent.ini");
    try {
        Settings::load(missing);
        FAIL();
    } catch (const SettingsError &e) {
        EXPECT_TRUE(QString(e.what()).contains(missing));
    }
    qputenv("COUNTER_CONFIG", missing.toUtf8());
    EXPECT_EQ(Settings::configPath(), missing);
    // The variable belongs to the whole process. It is removed both to test the default name and
    // to keep later tests from reading the absent file.
    qunsetenv("COUNTER_CONFIG");
    EXPECT_TRUE(Settings::configPath().endsWith("/counter.ini"));
}

TEST(PathsTest, FoldersComeFromTheWorkingDirectoryAndTheProfile)
{
    QTemporaryDir profile;
    // Kept so that the real profile can be put back for the tests that follow.
    const QByteArray oldProfile = qgetenv("USERPROFILE");
    qputenv("USERPROFILE", profile.path().toUtf8());
    EXPECT_EQ(Paths::backupDir(), profile.filePath("Documents/DatabaseBackups"));
    qunsetenv("USERPROFILE");
    // Without the variable, the home folder takes the place of the profile.
    EXPECT_EQ(Paths::backupDir(), QDir::home().filePath("Documents/DatabaseBackups"));
    if (!oldProfile.isEmpty())
        qputenv("USERPROFILE", oldProfile);
    EXPECT_EQ(Paths::databasesDir(), QDir::current().filePath("databases"));
    EXPECT_TRUE(Paths::exportDir().endsWith("/exports"));

    // The order is databases, backups, exports. Overrides win over the working directory and the
    // profile, and they are shared by the process, so they are emptied again at the end.
    Paths::setOverrides({ "/tmp/a", "/tmp/b", "/tmp/c" });
    EXPECT_EQ(Paths::databasesDir(), "/tmp/a");
    EXPECT_EQ(Paths::backupDir(), "/tmp/b");
    EXPECT_EQ(Paths::exportDir(), "/tmp/c");
    Paths::setOverrides({});
}

TEST(Jwt, ExpiryIsReadAndMalformedTokensAreErrors)
{
    // Only the middle part varies. It is encoded as tokens require it, in the URL form of Base64
    // without trailing equals signs.
    auto token = [](const QByteArray &payload) {
        return QString("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
            .arg(QString::fromLatin1(
                payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    };
    EXPECT_EQ(jwtExpiry(token(R"({"sub":"op1","exp":1714550400})")), 1714550400);
    EXPECT_FALSE(jwtIsExpired(token(R"({"exp":100})"), 100)); // valid through its last second
    EXPECT_TRUE(jwtIsExpired(token(R"({"exp":100})"), 101));
    // In turn: no text, one part, two parts, no expiry, an expiry that is text, a payload that is
    // not JSON, and one that is not Base64.
    for (const QString &bad :
         { QString(""), QString("abc"), QString("a.b"), token(R"({"sub":"x"})"),
           token(R"({"exp":"soon"})"), token("not json"), QString("a.!!!.c") })
        EXPECT_THROW(jwtExpiry(bad), JwtError) << bad.toStdString();
}

TEST(Jwt, ExpiryBeyondTheRangeOfSecondsIsAnErrorNotAWrappedTime)
{
    // Converting such a double to qint64 is undefined: it came back as any number, often a past
    // one.
    auto token = [](const QByteArray &payload) {
        return QString("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
            .arg(QString::fromLatin1(
                payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    };
    // 9223372036854775808 is 2 to the power 63, one more than a qint64 can hold, so it tests the
    // exact upper edge.
    for (const char *payload : { R"({"exp":1e300})", R"({"exp":-1e300})",
                                 R"({"exp":9223372036854775808})", R"({"exp":1e19})" })
        EXPECT_THROW(jwtExpiry(token(payload)), JwtError) << payload;
    // 1e18 fits a qint64 and is exact as a double, so it must come back unchanged. A negative
    // expiry is in range as well.
    EXPECT_EQ(jwtExpiry(token(R"({"exp":1e18})")), qint64(1000000000000000000));
    EXPECT_EQ(jwtExpiry(token(R"({"exp":-5})")), -5);
    // The countdown does not throw on such a token; it returns the error as its text.
    EXPECT_EQ(sessionCountdown(token(R"({"exp":1e300})"), 100, true).text,
              "Error decoding token: Invalid token: expiry out of range");
}
