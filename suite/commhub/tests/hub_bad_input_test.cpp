// What other local programs may do to the hub: write anything to a client's
// pipe, or anything into the shared client table. The hub neither crashes nor
// loses its clients' messages.
#include <gtest/gtest.h>

#include <cstring>

#include "client_pipe.h"
#include "client_table.h"
#include "hub_test_support.h"

namespace {

using hub_test::RecordingSink;
using kov::hub::ClientEntry;

uint32_t IdOf(const std::string& name) {
  kov::hub::ClientTable table;
  if (!table.Attach()) return 0;
  for (const ClientEntry& entry : table.Snapshot()) {
    if (entry.name == name) return entry.id;
  }
  return 0;
}

TEST(HubBadInput, JunkOnAClientsPipe) {
  RecordingSink sink(4);
  kov::HubClient receiver, sender;
  ASSERT_EQ(kov::kHubJoined, receiver.Open(hub_test::BinFolder().c_str(), "HubTest.Junk", &sink));
  ASSERT_EQ(kov::kHubJoined, sender.Open(hub_test::BinFolder().c_str(), "HubTest.JunkSender", nullptr));
  uint32_t id = IdOf("HubTest.Junk");
  ASSERT_NE(0u, id);

  auto header = [](uint32_t magic, uint32_t kind, uint32_t length) {
    kov::hub::RequestHeader request{magic, kind, 77, length};
    return std::string(reinterpret_cast<const char*>(&request), sizeof(request));
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"three bytes", "abc"},
      {"wrong magic", header(0x12345678, 1, 0)},
      {"unknown kind", header(kov::hub::kWireMagic, 9, 0)},
      {"too long", header(kov::hub::kWireMagic, 1, 70000)},
      {"data cut short", header(kov::hub::kWireMagic, 2, 100) + "0123456789"},
  };
  kov::ScopedHandle io_done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  int answered = 0;
  for (const Case& c : cases) {
    kov::ScopedFile pipe;
    ASSERT_EQ(kov::hub::PipeState::kConnected, kov::hub::ConnectClientPipe(id, hub_test::kWaitMs, &pipe))
        << c.what;
    if (!c.bytes.empty()) {
      EXPECT_TRUE(kov::hub::WriteExactly(pipe.Get(), c.bytes.data(), static_cast<DWORD>(c.bytes.size()),
                                         hub_test::kWaitMs, nullptr, io_done.Get()))
          << c.what;
    }
    pipe.Reset();
    EXPECT_EQ(4, sender.SendToConnection(5, "ok", 2, "HubTest.Junk")) << c.what;
    ++answered;
  }
  // A sender that connects and says nothing is given up on after a while; the
  // message queued behind it at the other instance is served then.
  kov::ScopedFile silent;
  ASSERT_EQ(kov::hub::PipeState::kConnected, kov::hub::ConnectClientPipe(id, hub_test::kWaitMs, &silent));
  EXPECT_EQ(4, sender.SendToConnection(5, "ok", 2, "HubTest.Junk")) << "behind a silent sender";
  ++answered;

  std::vector<hub_test::Received> got = sink.Messages();
  ASSERT_EQ(static_cast<size_t>(answered), got.size()) << "only the proper messages reached the sink";
  for (const hub_test::Received& message : got) {
    EXPECT_EQ(5u, message.message);
    EXPECT_EQ("ok", message.data);
  }
}

// Opens the table's mapping as any local program could.
void* MapTable(kov::ScopedHandle* mapping) {
  for (const char* name : {"Global\\KovCommHub.Clients.v1", "KovCommHub.Clients.v1"}) {
    mapping->Reset(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name));
    if (*mapping) return MapViewOfFile(mapping->Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  }
  return nullptr;
}

int __stdcall CheckName(const char* name, void* context) {
  EXPECT_LT(strnlen(name, 200), 128u);
  ++*static_cast<int*>(context);
  return 1;
}

TEST(HubBadInput, GarbageInTheClientTable) {
  RecordingSink sink(6);
  kov::HubClient receiver, sender;
  ASSERT_EQ(kov::kHubJoined, receiver.Open(hub_test::BinFolder().c_str(), "HubTest.Survives", &sink));
  ASSERT_EQ(kov::kHubJoined, sender.Open(hub_test::BinFolder().c_str(), "HubTest.TableSender", nullptr));

  kov::ScopedHandle mapping;
  auto* layout = static_cast<kov::hub::ClientTableLayout*>(MapTable(&mapping));
  ASSERT_NE(nullptr, layout);
  // Every free slot filled with bytes that are never 0: unterminated names,
  // ids of pipes that do not exist.
  for (kov::hub::ClientSlot& slot : layout->slots) {
    if (slot.id == 0) std::memset(&slot, 0xA7, sizeof(slot));
  }
  int names = 0;
  EXPECT_GE(sender.EnumClients(CheckName, &names), 1);
  EXPECT_EQ(names, sender.EnumClients(nullptr, nullptr));
  EXPECT_LT(names, 10) << "the made-up clients were dropped";
  EXPECT_TRUE(hub_test::IsListed(sender, "HubTest.Survives"));
  EXPECT_EQ(6, sender.SendToConnection(1, nullptr, 0, "HubTest.Survives"));
  EXPECT_EQ(kov::kHubSent, sender.SendToProgram("*", 2, nullptr, 0));
  ASSERT_TRUE(sink.WaitFor(2));
  UnmapViewOfFile(layout);

  kov::HubClient late;
  EXPECT_EQ(kov::kHubJoined, late.Open(hub_test::BinFolder().c_str(), "HubTest.Late", &sink));
  EXPECT_TRUE(hub_test::IsListed(sender, "HubTest.Late"));
}

}  // namespace
