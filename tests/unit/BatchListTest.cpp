#include "batches/Batch.h"
#include "journal/Database.h"

#include <gtest/gtest.h>

#include <set>

TEST(DatabaseLocation, PostgresUrlsGiveServerDatabaseAndUserAndFilesGiveSqlite) {
    QString error;
    auto url = ParseDatabaseLocation("postgresql://station@db.example:6543/rfid?sslmode=require", &error);
    ASSERT_TRUE(url) << error.toStdString();
    EXPECT_EQ(url->engine, JournalEngine::PostgreSQL);
    EXPECT_EQ(url->user, "station");
    EXPECT_EQ(url->host, "db.example");
    EXPECT_EQ(url->port, 6543);
    EXPECT_EQ(url->database, "rfid");
    EXPECT_EQ(url->sslMode, "require");

    url = ParseDatabaseLocation("postgres://[::1]/line%201", &error);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "::1");
    EXPECT_EQ(url->port, 5432);
    EXPECT_EQ(url->database, "line 1");
    EXPECT_TRUE(url->user.isEmpty());
    EXPECT_EQ(url->DisplayText(), "postgresql://[::1]:5432/line 1");

    url = ParseDatabaseLocation("  /srv/rfid/journal.sqlite ", &error);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->engine, JournalEngine::SQLite);
    EXPECT_EQ(url->path, "/srv/rfid/journal.sqlite");
}

TEST(DatabaseLocation, RefusesPasswordsWithoutRepeatingThemAndMalformedUrls) {
    QString error;
    EXPECT_FALSE(ParseDatabaseLocation("postgresql://station:s3cret-Pw@host/rfid", &error));
    EXPECT_FALSE(error.contains("s3cret")) << error.toStdString();
    EXPECT_TRUE(error.contains("pgpass"));
    for (const char* bad : {"postgresql://host", "postgresql://host/", "postgresql:///rfid", "postgresql://host:0/rfid",
                            "postgresql://host:99999/rfid", "postgresql://host:x/rfid", "postgresql://[::1/rfid",
                            "postgresql://host/rfid?password=x", "mysql://host/rfid", ""}) {
        error.clear();
        EXPECT_FALSE(ParseDatabaseLocation(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(BatchList, ReadsBothFormsSkipsBlankLinesAndTakesCrLfAndBom) {
    const ParsedList list = ParseIdentifierList("\xEF\xBB\xBF" "0078187493530\r\n\r\n18:1000\n 255:4294967295 \n0000000000000");
    ASSERT_TRUE(list.errors.empty()) << list.errors.front().problem.toStdString();
    EXPECT_EQ(list.identifiers, (std::vector<std::uint64_t>{78187493530ull, (18ull << 32) | 1000, 0xFFFFFFFFFFull, 0}));
}

TEST(BatchList, ReportsEveryBadLineByNumberAndImportsNothing) {
    static const char raw[] = "0078187493530\n"
                            "007818749353\n"                            // 12 digits
                            "1099511627776\n"                           // 2^40
                            "256:1\n"                                   // vendor too big
                            "18:4294967296\n"                           // card too big
                            "x'); DROP TABLE batch; --\n"
                            "18:1000\n"
                            "0077309412328\n"                           // 18:1000 again
                            "12:\xff\xfe\n"                             // not UTF-8
                            "1:2:3\n"
                            "00781874935\x00" "30\n";
    const ParsedList list = ParseIdentifierList(QByteArray(raw, sizeof raw - 1));
    EXPECT_TRUE(list.identifiers.empty());
    std::vector<int> lines;
    for (const ListLineError& error : list.errors) {
        lines.push_back(error.line);
        EXPECT_FALSE(error.problem.isEmpty());
        for (QChar c : error.text)
            EXPECT_NE(c.category(), QChar::Other_Control) << "line " << error.line;
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10, 11}));
    EXPECT_EQ(list.errors[5].problem, "repeats line 7");
    EXPECT_EQ(list.errors[4].text, "x'); DROP TABLE batch; --");

    EXPECT_FALSE(ParseIdentifierList("\n \n").errors.empty()); // an empty list is refused too
}

TEST(BatchOrder, RandomOrderVisitsEveryNumberOfTheRangeOnce) {
    for (std::uint64_t count : {1ull, 2ull, 3ull, 17ull, 1000ull, 4097ull}) {
        std::set<std::uint64_t> seen;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t value = PermuteIndex(i, count, 12345);
            EXPECT_LT(value, count);
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), count);
    }
    // Not the identity, and another seed gives another order.
    int inPlace = 0, sameAcrossSeeds = 0;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        inPlace += PermuteIndex(i, 1000, 1) == i;
        sameAcrossSeeds += PermuteIndex(i, 1000, 1) == PermuteIndex(i, 1000, 2);
    }
    EXPECT_LT(inPlace, 20);
    EXPECT_LT(sameAcrossSeeds, 20);

    const BatchRange range{18, 1000, 20999, BatchOrder::InOrder};
    EXPECT_EQ(RangeIdentifier(range, 0, 0), (18ull << 32) | 1000);
    EXPECT_EQ(RangeIdentifier(range, 0, 19999), (18ull << 32) | 20999);
    const BatchRange whole{255, 0, 0xFFFFFFFFu, BatchOrder::Random};
    EXPECT_LE(RangeIdentifier(whole, 7, 0xFFFFFFFFull), 0xFFFFFFFFFFull);
}
