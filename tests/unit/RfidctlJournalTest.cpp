// rfidctl and the production journal: its reads and writes on record with source rfidctl, the journal
// command's filters and forms, and no card written that the journal cannot record.

#include "journal/Journal.h"
#include "emulator/FakeUsbBus.h"
#include "rfidctl/Rfidctl.h"
#include "rfidctl/RfidctlJournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class RfidctlJournal : public testing::Test {
protected:
    void SetUp() override { previousProbe = SetDeviceNodeProbe([](const std::string&) { return true; }); }
    void TearDown() override { SetDeviceNodeProbe(previousProbe); }

    Result Run(std::vector<std::string> args) {
        args.insert(args.end(), {"--journal", path});
        std::ostringstream out, err;
        const int code = RunRfidctl(args, out, err);
        return {code, out.str(), err.str()};
    }

    QTemporaryDir dir;
    std::string path = (dir.path() + QStringLiteral("/shift.sqlite")).toStdString();
    CFakeUsbBus bus;
    CEmulatedReader& reader = bus.AddReader();
    DeviceNodeProbe previousProbe;
};

} // namespace

TEST_F(RfidctlJournal, ReadsAndWritesAreRecordedAndPrintedAsCsvJsonAndText) {
    reader.PutCard(5);
    ASSERT_EQ(Run({"write", "78187493530", "--verify", "--station", "Line 7"}).code, RFIDCTL_OK);
    ASSERT_EQ(Run({"read"}).code, RFIDCTL_OK);
    reader.PutCard(6); // the written card is finished: the next write goes on another card
    reader.SetFault(1, CEmulatedReader::Fault::Stall);
    ASSERT_EQ(Run({"write", "42"}).code, RFIDCTL_TRANSFER_FAILED);

    const Result csv = Run({"journal", "--csv"});
    ASSERT_EQ(csv.code, RFIDCTL_OK) << csv.err;
    std::istringstream lines(csv.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << csv.out; // header, failed write, read, verification, write
    EXPECT_EQ(rows[0].rfind("id,time_utc,station,user,source,operation,identifier", 0), 0u);
    EXPECT_NE(rows[1].find(",rfidctl,write,0000000000042,0,42,error,failed,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(",rfidctl,read,0078187493530,"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("Line 7"), std::string::npos) << rows[3];
    EXPECT_NE(rows[3].find(",verify,0078187493530,18,878082202,verify-ok,good,,RFID Reader,1.0.2"),
              std::string::npos) << rows[3];

    const Result json = Run({"journal", "--json", "--result", "verify-ok"});
    const QJsonArray records = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].toObject().value(QStringLiteral("identifier_value")).toInteger(), 78187493530);

    EXPECT_EQ(Run({"journal", "--since", "2999-01-01"}).out, "");
    const std::string text = Run({"journal", "--until", "2999-01-01"}).out;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    for (const auto& bad : std::vector<std::vector<std::string>>{{"journal", "--result", "fine"},
                                                                 {"journal", "--since", "yesterday\n"},
                                                                 {"journal", "--csv", "--json"},
                                                                 {"journal", "extra"}}) {
        const Result result = Run(bad);
        EXPECT_EQ(result.code, RFIDCTL_USAGE) << bad[1];
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST_F(RfidctlJournal, NoCardIsWrittenThatTheJournalCannotRecordAndAMissingJournalIsNotCreated) {
    reader.PutCard(5);
    path = dir.path().toStdString() + "/missing/folder/../../no-such.sqlite";
    EXPECT_EQ(Run({"journal"}).code, RFIDCTL_JOURNAL_FAILED);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

    // A journal file that is no SQLite file and cannot be moved aside: a folder in its place.
    path = dir.path().toStdString() + "/blocked.sqlite";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    const int transfers = bus.TransferCount();
    const Result write = Run({"write", "42"});
    EXPECT_EQ(write.code, RFIDCTL_JOURNAL_FAILED);
    EXPECT_NE(write.err.find("cannot be opened"), std::string::npos) << write.err;
    EXPECT_EQ(std::count(write.err.begin(), write.err.end(), '\n'), 1) << write.err;
    EXPECT_EQ(reader.ProgrammedCount(), 0);
    EXPECT_EQ(bus.TransferCount(), transfers);
}

TEST_F(RfidctlJournal, AFinishedCardIsLeftAloneUnlessForcedAndRefusalsAreRecordedApartFromFailures) {
    reader.PutCard(5);
    ASSERT_EQ(Run({"write", "42"}).code, RFIDCTL_OK);
    const Result again = Run({"write", "43"});
    EXPECT_EQ(again.code, RFIDCTL_ALREADY_WRITTEN);
    EXPECT_NE(again.err.find("already holds 0000000000042, a good card"), std::string::npos) << again.err;
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
    EXPECT_EQ(reader.CardId(), 42u);
    EXPECT_EQ(Run({"write", "abc"}).code, RFIDCTL_USAGE);
    EXPECT_EQ(Run({"write", "1099511627776"}).code, RFIDCTL_USAGE);

    // --force writes over it, and the journal says the card holds 42 no longer.
    const Result forced = Run({"write", "43", "--force"});
    EXPECT_EQ(forced.code, RFIDCTL_OK) << forced.err;
    EXPECT_EQ(reader.CardId(), 43u);
    JournalStatus status;
    const auto journal = CJournal::Open(QString::fromStdString(path), &status);
    ASSERT_TRUE(journal) << status.detail.toStdString();
    std::vector<JournalRecord> records; // newest first
    QString error;
    ASSERT_TRUE(journal->Select({}, 0, 0, &records, &error)) << error.toStdString();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].operation, JournalOperation::Overwrite);
    EXPECT_EQ(records[0].identifier, 42u);
    EXPECT_EQ(records[0].reason, QStringLiteral("overwritten with 0000000000043"));
    EXPECT_EQ(records[2].reason, QStringLiteral("out of range"));
    EXPECT_EQ(records[3].reason, QStringLiteral("not a number"));
    EXPECT_EQ(records[4].result, JournalResult::Refused);
    EXPECT_EQ(records[4].identifier, 42u);
    EXPECT_FALSE(journal->FindGoodCard(42, &error));
    const std::optional<JournalTotals> totals = journal->Totals({}, &error);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->good, 1);
    EXPECT_EQ(totals->refused, 3);
    EXPECT_EQ(totals->failed, 0);
    EXPECT_EQ(totals->overwritten, 1);
    const Result csv = Run({"journal", "--csv", "--result", "refused"});
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4) << csv.out;
    EXPECT_EQ(csv.out.find(",failed,"), std::string::npos) << csv.out;
}

TEST_F(RfidctlJournal, NoPasswordOrRawControlCharacterOfAJournalLocationIsRepeated) {
    reader.PutCard(5);
    path = "postgresql://rfid_station:hunter2-secret@127.0.0.1:1/rfid";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"journal"}, {"write", "42"}, {"read"}, {"batch", "list"},
             {"batch", "next", "order", "--wait", "1"}}) { // the waiting message names the server too
        const Result result = Run(args);
        EXPECT_EQ((result.out + result.err).find("hunter2"), std::string::npos) << result.out << result.err;
    }
    EXPECT_EQ(reader.ProgrammedCount(), 0);
    path = dir.path().toStdString() + "/no\nsuch\x1b[2J.sqlite";
    const Result odd = Run({"journal"});
    EXPECT_EQ(odd.code, RFIDCTL_JOURNAL_FAILED);
    EXPECT_EQ(std::count(odd.err.begin(), odd.err.end(), '\n'), 1) << odd.err;
    EXPECT_EQ(odd.err.find('\x1b'), std::string::npos) << odd.err;
    const Result station = Run({"read", "--station", "line\n7"});
    EXPECT_EQ(station.code, RFIDCTL_USAGE);
    EXPECT_EQ(std::count(station.err.begin(), station.err.end(), '\n'), 1) << station.err;
}
