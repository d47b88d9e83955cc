// rfidctl's batch commands on an SQLite journal and on the test's own PostgreSQL server, with the
// in-process emulated reader: names kept verbatim, failed cards keeping their number, stations that may
// not share a name, and a server that goes away around `batch next`.

#include "journal/Batch.h"
#include "journal/BatchPending.h"
#include "journal/BatchStation.h"
#include "reader/CardIdentifier.h"
#include "reader/RFIDDevice.h"
#include "tests/support/EngineTest.h"
#include "tools/emureader/FakeUsbBus.h"
#include "tools/rfidctl/Rfidctl.h"
#include "tools/rfidctl/RfidctlJournal.h"
#include "platform/AppFolder.h"
#include "platform/DataFolder.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

constexpr std::uint64_t kVendor18 = 18ull << 32;
const char kHostileName[] = "x'); DROP TABLE batch; --";

class RfidctlBatch : public EngineTest {
protected:
    void SetUp() override {
        MakeDatabase(GetParam());
        if (!DatabaseMade())
            return;
        m_previousProbe = SetDeviceNodeProbe([](const std::string&) { return true; });
        reader.PutCard(5);
    }
    void TearDown() override {
        if (m_previousProbe)
            SetDeviceNodeProbe(m_previousProbe);
    }

    Result Run(std::vector<std::string> args) {
        args.insert(args.end(), {"--journal", m_database->Text().toStdString()});
        std::ostringstream out, err;
        const int code = RunRfidctl(args, out, err);
        return {code, out.str(), err.str()};
    }

    // `batch next` with a new blank card on the reader, as the operator lays one for each number.
    Result Next(const std::vector<std::string>& args) {
        reader.PutCard(0);
        std::vector<std::string> command{"batch", "next"};
        command.insert(command.end(), args.begin(), args.end());
        return Run(command);
    }

    // The batch's report as "identifier state station" lines.
    std::vector<std::string> Report(const std::string& batch) {
        const Result report = Run({"batch", "report", batch, "--csv"});
        EXPECT_EQ(report.code, RFIDCTL_OK) << report.err;
        std::vector<std::string> lines;
        std::istringstream rows(report.out);
        for (std::string row; std::getline(rows, row);) {
            const QStringList fields = QString::fromStdString(row).trimmed().split(',');
            lines.push_back((fields.value(0) + " " + fields.value(3) + " " + fields.value(4)).toStdString());
        }
        return lines;
    }

    // Where `batch next` keeps a card result that waits for this test's database.
    QString PendingFile() const {
        return PendingResultPath(ResolveDataFolder(ExecutableFolder()), RfidctlJournalSettings({}).station,
                                 m_database->Text());
    }

    CFakeUsbBus bus;
    CEmulatedReader& reader = bus.AddReader();
    DeviceNodeProbe m_previousProbe;
};

std::string Id(std::uint64_t card) {
    return CardIdText(kVendor18 | card).toStdString();
}

} // namespace

TEST_P(RfidctlBatch, AHostileNameIsStoredAndListedVerbatimAndEveryNumberIsWrittenOnce) {
    const Result created =
        Run({"batch", "create", kHostileName, "--vendor", "18", "--first", "1000", "--last", "1002"});
    ASSERT_EQ(created.code, RFIDCTL_OK) << created.err;
    const Result listed = Run({"batch", "list"});
    ASSERT_EQ(listed.code, RFIDCTL_OK) << listed.err;
    EXPECT_EQ(listed.out.rfind(
                  std::string(kHostileName) + "\trange 18:1000 to 18:1002, in order\t3 numbers\t0 done", 0),
              0u)
        << listed.out;

    for (std::uint64_t card = 1000; card <= 1002; ++card) {
        const Result next = Next({kHostileName, "--verify", "--station", "line 1"});
        ASSERT_EQ(next.code, RFIDCTL_OK) << next.err;
        EXPECT_EQ(next.out, "written " + Id(card) + "\nverified " + Id(card) + "\n");
        EXPECT_EQ(reader.CardId(), kVendor18 | card);
    }
    const Result exhausted = Next({kHostileName});
    EXPECT_EQ(exhausted.code, RFIDCTL_BATCH_EXHAUSTED) << exhausted.err;
    EXPECT_EQ(reader.ProgrammedCount(), 3);
    EXPECT_EQ(Report(kHostileName),
              (std::vector<std::string>{"identifier state station", Id(1000) + " verified line 1",
                                        Id(1001) + " verified line 1", Id(1002) + " verified line 1"}));
    // The journal holds each card's write and verification, named after the station.
    const Result journal = Run({"journal", "--result", "verify-ok"});
    EXPECT_EQ(std::count(journal.out.begin(), journal.out.end(), '\n'), 3) << journal.out << journal.err;

    // Bad arguments are refused with one line each and change nothing.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"batch", "create", kHostileName, "--vendor", "18", "--first", "1", "--last", "2"}, // exists
             {"batch", "create", "b", "--vendor", "256", "--first", "1", "--last", "2"},
             {"batch", "create", "b", "--vendor", "1", "--first", "9", "--last", "2"},
             {"batch", "create", "b", "--vendor", "1", "--first", "0x10", "--last", "20"},
             {"batch", "create", "tab\tname", "--vendor", "1", "--first", "1", "--last", "2"},
             {"batch", "report", "no such batch"},
             {"batch", "next", "no such batch"},
             {"batch", "release", kHostileName},
             {"batch", "next", kHostileName, "--wait", "soon"},
             {"batch", "frobnicate"}}) {
        const Result result = Run(bad);
        EXPECT_EQ(result.code, RFIDCTL_USAGE) << bad[1] << " " << bad.back();
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const Result after = Run({"batch", "list"});
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 1) << after.out;
    EXPECT_NE(after.out.find("\t3 numbers\t3 done\t0 claimed\t0 to throw away\t0 left\t"), std::string::npos)
        << after.out;
}

TEST_P(RfidctlBatch, AListWithABadLineImportsNothingAndAFailedCardKeepsItsNumber) {
    QTemporaryDir dir;
    QFile list(dir.filePath("order.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("0077309411330\n18:7\n\n18:x\n0077309411330\n");
    list.close();
    const Result refused = Run({"batch", "import", "order", list.fileName().toStdString()});
    EXPECT_EQ(refused.code, RFIDCTL_USAGE);
    EXPECT_NE(refused.err.find("order.txt:4: the card number"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("order.txt:5: repeats line 1"), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"batch", "list"}).out, "");
    EXPECT_EQ(Run({"batch", "import", "order", dir.path().toStdString()}).code, RFIDCTL_USAGE); // a folder

    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("0077309411330\r\n18:7\r\n");
    list.close();
    const Result imported = Run({"batch", "import", "order", list.fileName().toStdString()});
    ASSERT_EQ(imported.code, RFIDCTL_OK) << imported.err;
    EXPECT_EQ(imported.out, "imported 2 identifiers into batch order\n");

    // A refused write keeps the number; so does a card that does not verify, which is to be thrown away.
    reader.SetFault(REQUEST_WRITE_CARD, CEmulatedReader::Fault::Stall, 1);
    EXPECT_EQ(Next({"order", "--verify"}).code, RFIDCTL_TRANSFER_FAILED);
    // Neither the read before the write nor the read back answers: written, a card to throw away.
    reader.SetFault(REQUEST_READ_CARD, CEmulatedReader::Fault::ShortReply, 2);
    const Result thrown = Next({"order", "--verify"});
    EXPECT_EQ(thrown.code, RFIDCTL_VERIFY_FAILED);
    EXPECT_NE(thrown.err.find("throw the card away"), std::string::npos) << thrown.err;
    EXPECT_EQ(Next({"order", "--verify"}).out,
              "written 0077309411330\nverified 0077309411330\n");
    EXPECT_EQ(Next({"order"}).out, "written " + Id(7) + "\n");
    const std::string station = RfidctlJournalSettings({}).station.toStdString();
    EXPECT_EQ(Report("order"), (std::vector<std::string>{
                                   "identifier state station", "0077309411330 verified " + station,
                                   Id(7) + " written " + station, "0077309411330 throw-away " + station}));
    const Result journal = Run({"journal", "--csv"});
    EXPECT_EQ(std::count(journal.out.begin(), journal.out.end(), '\n'), 1 + 6)
        << journal.out; // header, 6 records
    EXPECT_NE(journal.out.find(",write,0077309411330,18,2,error,failed,"), std::string::npos) << journal.out;
    EXPECT_NE(journal.out.find(",verify,0077309411330,18,2,verify-failed,throw-away,"), std::string::npos);
}

TEST_P(RfidctlBatch, ARunningStationsNameIsRefusedAndReleaseGivesALostStationsNumberToAnother) {
    ASSERT_EQ(Run({"batch", "create", "order", "--vendor", "18", "--first", "1", "--last", "5"}).code,
              RFIDCTL_OK);
    QSqlDatabase db = m_database->Open("running");
    auto running = std::make_unique<CBatchStation>(db, "line 1");
    ASSERT_EQ(running->Start().status, BatchStatus::Ok);
    const BatchOutcome held = running->Claim("order");
    ASSERT_EQ(held.status, BatchStatus::Ok);

    const Result refused = Next({"order", "--station", "line 1"});
    EXPECT_EQ(refused.code, RFIDCTL_STATION_IN_USE);
    EXPECT_NE(refused.err.find("already running"), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"batch", "release", "order", "--station", "line 1"}).code, RFIDCTL_STATION_IN_USE);
    EXPECT_EQ(reader.ProgrammedCount(), 0);

    running->Stop();
    const Result released = Run({"batch", "release", "order", "--station", "line 1"});
    EXPECT_EQ(released.out, "released 1 claim(s) of station line 1 in batch order\n") << released.err;
    EXPECT_EQ(Next({"order", "--station", "line 2"}).out, "written " + Id(1) + "\n");
    EXPECT_EQ(Next({"order", "--station", "line 2"}).out, "written " + Id(2) + "\n");
    running.reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, RfidctlBatch,
                         ::testing::Values(JournalEngine::SQLite, JournalEngine::PostgreSQL),
                         EngineTestName);

TEST_P(RfidctlBatch, ADamagedWaitingResultIsPutAsideAndSaidAndCardsAreWrittenAsBefore) {
    ASSERT_EQ(Run({"batch", "create", "order", "--vendor", "18", "--first", "1", "--last", "9"}).code, RFIDCTL_OK);
    for (const QByteArray& damaged : {QByteArray("{\"station\": "), QByteArray("{\"station\": \"someone else\"}")}) {
        QFile file(PendingFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
        file.close();
        const Result next = Next({"order"});
        EXPECT_EQ(next.code, RFIDCTL_OK) << next.err;
        EXPECT_NE(next.err.find("cannot be used"), std::string::npos) << next.err;
        EXPECT_FALSE(QFile::exists(PendingFile()));
        EXPECT_TRUE(QFile::remove(PendingFile() + ".damaged"));
    }
    EXPECT_EQ(reader.ProgrammedCount(), 2);
}

// The server away: roles and restarts exist on PostgreSQL only.
class RfidctlBatchOnPostgres : public RfidctlBatch {};

TEST_P(RfidctlBatchOnPostgres, DbInitSetsUpTheServerAndKeepsPasswordsOutOfMessages) {
    const std::string url = m_database->Text().toStdString();
    const Result first = Run({"db", "init", url});
    ASSERT_EQ(first.code, RFIDCTL_OK) << first.err;
    EXPECT_NE(first.out.find("role rfid_station created"), std::string::npos) << first.out;
    EXPECT_NE(Run({"db", "init", url}).out.find("role rfid_station updated"), std::string::npos);
    EXPECT_NE(m_database->Server()->Psql("postgres", "SELECT rolname FROM pg_roles").indexOf("rfid_station"),
              -1);
    const Result secret = Run({"db", "init", "postgresql://admin:hunter2@127.0.0.1:1/rfid"});
    EXPECT_EQ(secret.code, RFIDCTL_USAGE);
    EXPECT_EQ(secret.err.find("hunter2"), std::string::npos) << secret.err;
    std::ostringstream out, err;
    EXPECT_EQ(
        RunRfidctl({"write", "42", "--journal", "postgresql://admin:hunter2@127.0.0.1:1/rfid"}, out, err),
        RFIDCTL_JOURNAL_FAILED);
    EXPECT_EQ(err.str().find("hunter2"), std::string::npos) << err.str();
    EXPECT_EQ(reader.ProgrammedCount(), 0);
    EXPECT_EQ(Run({"db", "init", url, "--role", "x; DROP ROLE postgres"}).code, RFIDCTL_USAGE);
}

TEST_P(RfidctlBatchOnPostgres, NoCardIsWrittenWhileTheServerIsAwayAndTheStationGoesOnWhereItStopped) {
    CPgServer& server = *m_database->Server();
    ASSERT_EQ(Run({"batch", "create", "order", "--vendor", "18", "--first", "1", "--last", "9"}).code,
              RFIDCTL_OK);
    ASSERT_EQ(Next({"order"}).out, "written " + Id(1) + "\n");

    ASSERT_TRUE(server.Stop()) << server.LastError().toStdString();
    const Result away = Next({"order", "--wait", "0"});
    EXPECT_EQ(away.code, RFIDCTL_JOURNAL_FAILED);
    EXPECT_NE(away.err.find("no card is written"), std::string::npos) << away.err;
    EXPECT_EQ(reader.ProgrammedCount(), 1);

    // The server comes back while the station waits for it.
    std::thread restart([&] {
        QThread::msleep(1500);
        server.Start();
    });
    const Result waited = Next({"order", "--wait", "60"});
    restart.join();
    ASSERT_TRUE(server.IsRunning()) << server.LastError().toStdString();
    EXPECT_EQ(waited.code, RFIDCTL_OK) << waited.err;
    EXPECT_EQ(waited.out, "written " + Id(2) + "\n");
    EXPECT_NE(waited.err.find("waiting up to 60 s"), std::string::npos) << waited.err;

    // The server goes away between the write and its record: the card's result is recorded once it is back.
    std::thread backAgain;
    reader.SetFaultChooser([&](int request) {
        if (request == REQUEST_WRITE_CARD && !backAgain.joinable()) {
            server.Stop();
            backAgain = std::thread([&] {
                QThread::msleep(1500);
                server.Start();
            });
        }
        return CEmulatedReader::Fault::None;
    });
    const Result pending = Next({"order", "--verify", "--wait", "60"});
    backAgain.join();
    reader.SetFaultChooser({});
    EXPECT_EQ(pending.code, RFIDCTL_OK) << pending.err;
    EXPECT_EQ(pending.out, "written " + Id(3) + "\nverified " + Id(3) + "\n");
    EXPECT_NE(pending.err.find("not recorded yet"), std::string::npos) << pending.err;
    EXPECT_EQ(Next({"order"}).out, "written " + Id(4) + "\n");

    const std::string station = RfidctlJournalSettings({}).station.toStdString();
    EXPECT_EQ(Report("order"),
              (std::vector<std::string>{"identifier state station", Id(1) + " written " + station,
                                        Id(2) + " written " + station, Id(3) + " verified " + station,
                                        Id(4) + " written " + station}));
    const Result journal = Run({"journal", "--csv"});
    EXPECT_EQ(std::count(journal.out.begin(), journal.out.end(), '\n'), 1 + 5)
        << journal.out; // 4 writes, 1 verify
}

TEST_P(RfidctlBatchOnPostgres, AStationStoppedWhileACardWaitsForTheServerRecordsThatCardFirstNextTime) {
    CPgServer& server = *m_database->Server();
    ASSERT_EQ(Run({"batch", "create", "order", "--vendor", "18", "--first", "1", "--last", "9"}).code, RFIDCTL_OK);
    reader.SetFaultChooser([&](int request) {
        if (request == REQUEST_WRITE_CARD)
            server.Stop();
        return CEmulatedReader::Fault::None;
    });
    const Result stopped = Next({"order", "--verify", "--wait", "0"});
    reader.SetFaultChooser({});
    EXPECT_EQ(stopped.code, RFIDCTL_JOURNAL_FAILED);
    EXPECT_NE(stopped.err.find("keep the card"), std::string::npos) << stopped.err;
    ASSERT_TRUE(QFile::exists(PendingFile()));
    ASSERT_TRUE(server.Start()) << server.LastError().toStdString();

    // The run that stopped holds the station name; a process that has ended lets it go at once.
    QProcess ended;
    ended.start("sleep", {"0.1"});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QSqlDatabase db = m_database->Open("ended-run");
    QSqlQuery query(db);
    ASSERT_TRUE(query.prepare("UPDATE station_session SET pid = ?"));
    query.addBindValue(endedPid);
    ASSERT_TRUE(query.exec());

    const Result again = Next({"order"});
    EXPECT_EQ(again.code, RFIDCTL_OK) << again.err;
    EXPECT_EQ(again.out, "written " + Id(1) + "\nverified " + Id(1) + "\n");
    EXPECT_NE(again.err.find("no other card is written"), std::string::npos) << again.err;
    EXPECT_EQ(reader.ProgrammedCount(), 1);
    EXPECT_FALSE(QFile::exists(PendingFile()));
    EXPECT_EQ(Next({"order"}).out, "written " + Id(2) + "\n");
    const std::string station = RfidctlJournalSettings({}).station.toStdString();
    EXPECT_EQ(Report("order"), (std::vector<std::string>{"identifier state station", Id(1) + " verified " + station,
                                                         Id(2) + " written " + station}));
}

INSTANTIATE_TEST_SUITE_P(Server, RfidctlBatchOnPostgres, ::testing::Values(JournalEngine::PostgreSQL),
                         EngineTestName);
